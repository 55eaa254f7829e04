// A client's IStream for the tests: it keeps what it is given, records its calls and fails where
// told to, and the thread's error object that a failing client stream leaves.
#pragma once

#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace vqtest {

// Installs an error object with the description and source as the thread's error object.
inline void SetThreadError(const OLECHAR* description, const OLECHAR* source) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<LPOLESTR>(description));
    create->SetSource(const_cast<LPOLESTR>(source));
    IErrorInfo* info = nullptr;
    create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    create->Release();
}

// A client stream over a byte vector that records its calls and fails where told to.
class ClientStream : public IStream {
public:
    std::vector<char> data;
    size_t position = 0;
    std::vector<ULONG> writes;  // byte counts of the Write calls
    int failWriteNumber = 0;    // 1-based Write call that fails with an error object; 0 = none
    bool shortWrite = false;    // every Write reports one byte fewer
    bool failRead = false;
    bool failSeek = false;

    STDMETHOD(QueryInterface)(REFIID, void** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references; }
    STDMETHOD_(ULONG, Release)() override { return --references; }

    STDMETHOD(Read)(void* buffer, ULONG count, ULONG* read) override {
        if (failRead) {
            SetThreadError(u"read failed", u"Client.Stream");
            return STG_E_READFAULT;
        }
        const size_t n = std::min<size_t>(count, data.size() - position);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(position), n, static_cast<char*>(buffer));
        position += n;
        *read = static_cast<ULONG>(n);
        return n < count ? S_FALSE : S_OK;
    }
    STDMETHOD(Write)(const void* buffer, ULONG count, ULONG* written) override {
        writes.push_back(count);
        if (static_cast<int>(writes.size()) == failWriteNumber) {
            SetThreadError(u"disk full", u"Client.Stream");
            return STG_E_MEDIUMFULL;
        }
        const ULONG n = shortWrite ? count - 1 : count;
        data.insert(data.end(), static_cast<const char*>(buffer), static_cast<const char*>(buffer) + n);
        *written = n;
        return S_OK;
    }
    STDMETHOD(Seek)(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) override {
        if (failSeek) return STG_E_INVALIDFUNCTION;
        if (origin == STREAM_SEEK_CUR) position = static_cast<size_t>(static_cast<LONGLONG>(position) + move.QuadPart);
        if (origin == STREAM_SEEK_SET) position = static_cast<size_t>(move.QuadPart);
        if (newPosition != nullptr) newPosition->QuadPart = position;
        return S_OK;
    }
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

    ULONG references = 1;
};

}  // namespace vqtest
