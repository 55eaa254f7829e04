// What the component tests share as clients of the module: a registry hive of the test's own with
// the module registered and COM initialised, new objects by class or ProgID, the thread's error
// object as the client reads it, the invalid-value message, loading and saving byte strings through
// IPersistStreamInit, and fixed-width record bytes written field by field at their offsets (never
// by the writer under test).
#pragma once

#include <atlbase.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "bin_folder.h"
#include "module_registration.h"
#include "scoped_hive.h"

namespace clienttest {

// ---- record bytes -------------------------------------------------------------------------------

// The number in width digits, zero-filled on the left.
inline std::string Digits(unsigned long long value, size_t width) {
    std::string text = std::to_string(value);
    return std::string(width - std::min(width, text.size()), '0') + text;
}

// The text in width characters, blank-filled on the right.
inline std::string Alpha(std::string_view text, size_t width) {
    std::string field(text);
    field.resize(width, ' ');
    return field;
}

// A record buffer that starts all blank; Put writes a field's exact bytes at its offset, Text a
// text blank-filled to its width.
class RecordBytes {
public:
    explicit RecordBytes(size_t size) : bytes_(size, ' ') {}
    RecordBytes& Put(size_t offset, std::string_view field) {
        EXPECT_LE(offset + field.size(), bytes_.size()) << "field beyond the record";
        bytes_.replace(offset, field.size(), field);
        return *this;
    }
    RecordBytes& Text(size_t offset, size_t width, std::string_view text) { return Put(offset, Alpha(text, width)); }
    const std::string& Bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// ---- the COM side -------------------------------------------------------------------------------

// The thread's error object as the client reads it (taken, so it is gone afterwards).
struct ErrorObject {
    bool present = false;
    std::u16string description;
    std::u16string source;
};

inline std::u16string TextOf(BSTR text) { return text ? std::u16string(text, SysStringLen(text)) : std::u16string(); }

inline ErrorObject TakeErrorObject() {
    ErrorObject result;
    CComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, &info) != S_OK || !info) return result;
    result.present = true;
    CComBSTR description, source;
    info->GetDescription(&description);
    info->GetSource(&source);
    result.description = TextOf(description);
    result.source = TextOf(source);
    return result;
}

// The invalid-value message for a field id and value.
inline std::u16string InvalidValue(std::u16string_view fieldId, std::u16string_view value) {
    return u"Fehler im Feld >" + std::u16string(fieldId) + u"< der Wert >" + std::u16string(value) + u"< ist ungültig!";
}

// 8-bit text widened byte for unit, the way the components read it.
inline std::u16string Widen(std::string_view text) {
    std::u16string wide;
    for (unsigned char byte : text) wide.push_back(byte);
    return wide;
}

// Loads bytes into a file object through IPersistStreamInit and returns the load's HRESULT.
inline HRESULT LoadBytes(IUnknown* file, const std::string& bytes) {
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
    }
    LARGE_INTEGER start{};
    EXPECT_EQ(S_OK, stream->Seek(start, STREAM_SEEK_SET, nullptr));
    CComQIPtr<IPersistStreamInit> persist(file);
    EXPECT_TRUE(persist);
    return persist ? persist->Load(stream) : E_NOINTERFACE;
}

// Saves a file object through IPersistStreamInit; the bytes, and the result in *result (without
// result, success is expected).
inline std::string SaveBytes(IUnknown* file, HRESULT* result = nullptr) {
    CComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    CComQIPtr<IPersistStreamInit> persist(file);
    EXPECT_TRUE(persist);
    const HRESULT hr = persist ? persist->Save(stream, TRUE) : E_NOINTERFACE;
    if (result)
        *result = hr;
    else
        EXPECT_EQ(S_OK, hr);
    HGLOBAL memory = nullptr;
    EXPECT_EQ(S_OK, GetHGlobalFromStream(stream, &memory));
    STATSTG stat{};
    EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
    const char* data = static_cast<const char*>(GlobalLock(memory));
    std::string bytes(data, data + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

// A currency value of units ten-thousandths.
inline CURRENCY Amount(LONGLONG units) {
    CURRENCY value;
    value.int64 = units;
    return value;
}

// A file object's dirty flag (file: an interface pointer or a CComPtr to one).
template <class FilePointer>
VARIANT_BOOL IsDirty(const FilePointer& file) {
    VARIANT_BOOL dirty = 0;
    EXPECT_EQ(S_OK, file->get_IsDirty(&dirty));
    return dirty;
}

// A text property read through its getter.
template <class Interface>
std::u16string Text(Interface* object, HRESULT (Interface::*get)(BSTR*)) {
    CComBSTR value;
    EXPECT_EQ(S_OK, (object->*get)(&value));
    return TextOf(value);
}

// A controlling unknown that counts its references and answers only IUnknown itself; everything
// else goes to the aggregated inner object.
class Outer final : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** ppv) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, ppv) : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++count; }
    STDMETHOD_(ULONG, Release)() override { return --count; }

    ULONG count = 1;
    IUnknown* inner = nullptr;
};

// A hive of the test's own with the module VQTALDT2 registered, and COM initialised.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, vqtest::RegisterModule(vqtest::BinPath("VQTALDT2.so")));
    }
    void TearDown() override { CoUninitialize(); }

    // A new object of the class, created as a client creates it.
    template <class Interface>
    static CComPtr<Interface> NewObject(REFCLSID clsid) {
        CComPtr<Interface> object;
        EXPECT_EQ(S_OK, object.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER));
        return object;
    }
    // A new object of the class the ProgID names.
    template <class Interface>
    static CComPtr<Interface> NewObject(const OLECHAR* progId) {
        CLSID clsid{};
        EXPECT_EQ(S_OK, CLSIDFromProgID(progId, &clsid));
        return NewObject<Interface>(clsid);
    }

    vqtest::ScopedHive hive_;
};

}  // namespace clienttest
