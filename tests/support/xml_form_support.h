// What the tests of the XML form share: a file object's document through ITALTransmogrify, and
// PutXML of a text, for both bank formats (the test needs the module's interface declarations).
#pragma once

#include <atlbase.h>

#include <gtest/gtest.h>

#include <string>

#include "VQTALDT2.h"
#include "client_support.h"

namespace clienttest {

// The document of the file; a failure fails the test and gives the empty text.
inline std::u16string GetXml(IUnknown* file) {
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    EXPECT_TRUE(transmogrify);
    if (!transmogrify) return {};
    CComBSTR xml;
    EXPECT_EQ(S_OK, transmogrify->GetXML(&xml));
    return TextOf(xml);
}

// PutXML of the text and its HRESULT.
inline HRESULT PutXml(IUnknown* file, const std::u16string& xml) {
    CComQIPtr<ITALTransmogrify> transmogrify(file);
    EXPECT_TRUE(transmogrify);
    if (!transmogrify) return E_NOINTERFACE;
    return transmogrify->PutXML(CComBSTR(static_cast<int>(xml.size()), xml.c_str()));
}

}  // namespace clienttest
