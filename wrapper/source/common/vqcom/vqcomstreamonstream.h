// CStreamOnStream: a COM IStream whose reads come from a standard input stream and whose writes
// go to a standard output stream, with one byte limit shared by both directions, for code that
// holds standard streams and must hand an IStream to a component. Never registered.
#pragma once

#include "vqcomexception.h"

#include <atlbase.h>
#include <atlcom.h>
#include <windows.h>

#include <istream>
#include <ostream>

// {3C09BED0-5A45-45D7-993C-2170B06162F9}
DEFINE_GUID(CLSID_CStreamOnStream, 0x3c09bed0, 0x5a45, 0x45d7, 0x99, 0x3c, 0x21, 0x70, 0xb0, 0x61, 0x62, 0xf9);

class CStreamOnStream : public IStream,
                        public vqCOM::SupportErrorInfo,
                        public CComObjectRootEx<CComMultiThreadModel>,
                        public CComCoClass<CStreamOnStream, &CLSID_CStreamOnStream> {
public:
    BEGIN_COM_MAP(CStreamOnStream)
        COM_INTERFACE_ENTRY(IStream)
        COM_INTERFACE_ENTRY(ISequentialStream)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // The streams (not owned, NULL = that direction is not possible) and the byte limit.
    void Init(std::istream* input, std::ostream* output, ULONG limit);

    // At most the remaining limit; S_FALSE when the input ends during the read, E_FAIL when the
    // stream is failed or bad, STG_E_INVALIDPOINTER for a NULL buffer.
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    // At most the remaining limit; E_FAIL when the output stream is failed or bad.
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // Positioning, sizes, copies, transactions, locks, status and clones are not supported.
    STDMETHOD(Seek)(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG*, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

private:
    std::istream* m_input = nullptr;
    std::ostream* m_output = nullptr;
    ULONG m_limit = 0;
};

// Creates a CStreamOnStream over the streams and hands out its IStream with one reference; a
// failed creation is thrown with its HRESULT.
void CreateStreamOnStream(std::istream* input, std::ostream* output, IStream** stream, ULONG limit);
