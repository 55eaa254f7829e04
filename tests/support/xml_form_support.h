// What the tests of the XML form share: a file object's document through ITALTransmogrify, and
// PutXML of a text, for both bank formats (the test needs the module's interface declarations);
// variants of a fixture document, inputs read from files, and the outcome of a value that is
// either refused with the invalid-value error or accepted.
#pragma once

#include <atlbase.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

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

// text with the first occurrence of from, which must be there, replaced by to.
inline std::u16string ReplacedFirst(std::u16string text, std::u16string_view from, std::u16string_view to) {
    const size_t at = text.find(from);
    EXPECT_NE(std::u16string::npos, at) << "fixture text not found";
    if (at != std::u16string::npos) text.replace(at, from.size(), to);
    return text;
}

// The bytes of the file at path; a file that cannot be read fails the test.
inline std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file) << path;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// With a refusal message, expects the call to have failed with E_INVALIDARG and that message in
// the thread's error object; without, expects S_OK. Returns whether the call succeeded.
inline bool ExpectRefusedOrAccepted(HRESULT result, const std::u16string& refusal) {
    const ErrorObject error = TakeErrorObject();
    const std::string shown(error.description.begin(), error.description.end());
    if (!refusal.empty()) {
        EXPECT_EQ(E_INVALIDARG, result);
        EXPECT_EQ(refusal, error.description) << shown;
        return false;
    }
    EXPECT_EQ(S_OK, result) << shown;
    return result == S_OK;
}

}  // namespace clienttest
