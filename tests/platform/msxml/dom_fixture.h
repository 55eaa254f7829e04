// Shared set-up of the DOM component's tests: a registry hive of the test's own with the
// component registered, COM initialised, and small owners for BSTRs and interface pointers.
#pragma once

#include <gtest/gtest.h>
#include <msxml.h>
#include <objbase.h>
#include <oleauto.h>

#include <string>
#include <utility>

#include "bin_folder.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace domtest {

// Owner of one interface reference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            if (p_ != nullptr) p_->Release();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~Ref() {
        if (p_ != nullptr) p_->Release();
    }
    T** Out() { return &p_; }
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    template <class Q>
    Ref<Q> As() const {
        Ref<Q> q;
        if (p_ != nullptr) p_->QueryInterface(__uuidof(Q), reinterpret_cast<void**>(q.Out()));
        return q;
    }

private:
    T* p_ = nullptr;
};

// Owner of one BSTR argument.
class Bstr {
public:
    explicit Bstr(std::u16string_view text) : b_(SysAllocStringLen(text.data(), static_cast<UINT>(text.size()))) {}
    ~Bstr() { SysFreeString(b_); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator BSTR() const { return b_; }

private:
    BSTR b_;
};

// The text of a BSTR that a call returned, freed.
inline std::u16string Take(BSTR text) {
    std::u16string result = text != nullptr ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return result;
}

// Readable UTF-16 in failure messages.
inline std::string Narrow(std::u16string_view text) {
    std::string out;
    for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

class DomTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(vqtest::RegisterModule(vqtest::BinPath(VQ_MSXML_MODULE)), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
    }
    void TearDown() override { CoUninitialize(); }

    // A new document created by the ProgID, as the module creates it.
    static Ref<IXMLDOMDocument> NewDocument() {
        CLSID clsid{};
        EXPECT_EQ(CLSIDFromProgID(u"MSXML.DOMDocument", &clsid), S_OK);
        Ref<IXMLDOMDocument> document;
        EXPECT_EQ(
            CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IXMLDOMDocument, reinterpret_cast<void**>(document.Out())),
            S_OK);
        return document;
    }

    // A document loaded from `text`, which must load.
    static Ref<IXMLDOMDocument> Load(std::u16string_view text) {
        Ref<IXMLDOMDocument> document = NewDocument();
        VARIANT_BOOL loaded = VARIANT_FALSE;
        EXPECT_EQ(document->loadXML(Bstr(text), &loaded), S_OK) << Narrow(text) << "\n" << Reason(document.Get());
        EXPECT_EQ(loaded, VARIANT_TRUE);
        return document;
    }

    static std::string Reason(IXMLDOMDocument* document) {
        Ref<IXMLDOMParseError> error;
        BSTR reason = nullptr;
        if (document->get_parseError(error.Out()) == S_OK) error->get_reason(&reason);
        return Narrow(Take(reason));
    }

    static std::u16string Text(IXMLDOMNode* node) {
        BSTR text = nullptr;
        EXPECT_EQ(node->get_text(&text), S_OK);
        return Take(text);
    }
    static std::u16string Xml(IXMLDOMNode* node) {
        BSTR text = nullptr;
        EXPECT_EQ(node->get_xml(&text), S_OK);
        return Take(text);
    }
    static Ref<IXMLDOMNode> Select(IXMLDOMNode* node, std::u16string_view path) {
        Ref<IXMLDOMNode> found;
        node->selectSingleNode(Bstr(path), found.Out());
        return found;
    }
    static Ref<IXMLDOMElement> Root(IXMLDOMDocument* document) {
        Ref<IXMLDOMElement> root;
        EXPECT_EQ(document->get_documentElement(root.Out()), S_OK);
        return root;
    }

    vqtest::ScopedHive hive_;
};

}  // namespace domtest
