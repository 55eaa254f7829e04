// CStreamOnStream: an IStream over standard streams.
#include "vqcomstreamonstream.h"

#include <algorithm>

// Calls on the COM side become reads and writes on the borrowed standard streams, each request
// first cut to what m_limit still allows. CreateStreamOnStream runs Init before handing out the
// interface; a direction whose pointer is null returns E_FAIL. Both streams must outlive the
// object.
void CStreamOnStream::Init(std::istream* input, std::ostream* output, ULONG limit) {
    m_input = input;
    m_output = output;
    m_limit = limit;
}

// With 10 bytes of limit left and cb 16, reading all 10 returns S_OK, not S_FALSE; only pcbRead
// shows the cut.
STDMETHODIMP CStreamOnStream::Read(void* pv, ULONG cb,
                                   ULONG* pcbRead){VQCOM_TRY{if (pv == nullptr) return STG_E_INVALIDPOINTER;
if (m_input == nullptr) return E_FAIL;
const ULONG wanted = std::min(cb, m_limit);
m_input->read(static_cast<char*>(pv), static_cast<std::streamsize>(wanted));
const ULONG read = static_cast<ULONG>(m_input->gcount());
m_limit -= read;
if (pcbRead != nullptr) *pcbRead = read;
if (read < wanted && m_input->eof()) return S_FALSE;
return m_input->fail() ? E_FAIL : S_OK;
}
VQCOM_CATCH(CLSID_CStreamOnStream)
}

STDMETHODIMP CStreamOnStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    VQCOM_TRY {
        if (pv == nullptr) return STG_E_INVALIDPOINTER;
        if (m_output == nullptr) return E_FAIL;
        const ULONG count = std::min(cb, m_limit);
        m_output->write(static_cast<const char*>(pv), static_cast<std::streamsize>(count));
        m_limit -= count;
        if (pcbWritten != nullptr) *pcbWritten = count;
        return m_output->fail() ? E_FAIL : S_OK;
    }
    VQCOM_CATCH(CLSID_CStreamOnStream)
}

void CreateStreamOnStream(std::istream* input, std::ostream* output, IStream** stream, ULONG limit) {
    *stream = nullptr;
    CComObject<CStreamOnStream>* object = nullptr;
    VQCOM_THROW_IF_FAILED(CComObject<CStreamOnStream>::CreateInstance(&object));
    object->Init(input, output, limit);
    // CreateInstance leaves the reference count at zero, so this call takes the first reference,
    // which the caller must release.
    VQCOM_THROW_IF_FAILED(object->QueryInterface(IID_IStream, reinterpret_cast<void**>(stream)));
}
