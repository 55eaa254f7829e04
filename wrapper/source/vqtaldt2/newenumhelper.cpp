// CreateNewEnum over the template library's enumerator.
#include "newenumhelper.h"

#include <atlbase.h>
#include <atlcom.h>

#include "vqcomexception.h"

namespace {

typedef CComObject<CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>, CComSingleThreadModel>>
    EnumVariant;

// The snapshot until the enumerator takes it over: clears its variants and frees it otherwise.
struct VariantArray {
    explicit VariantArray(size_t count) : items(new VARIANT[count]), count(count) {
        for (size_t i = 0; i < count; ++i) ::VariantInit(&items[i]);
    }
    ~VariantArray() {
        if (!items) return;
        for (size_t i = 0; i < count; ++i) ::VariantClear(&items[i]);
        delete[] items;
    }
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;
    VARIANT* Release() { return std::exchange(items, nullptr); }

    VARIANT* items;
    size_t count;
};

}  // namespace

void CreateNewEnum(IDispatch* const* first, IDispatch* const* last, IUnknown** ppEnum) {
    if (!ppEnum) throw vqCOM::Exception(E_POINTER, VQCOM_LOCATION);
    *ppEnum = nullptr;
    VariantArray snapshot(static_cast<size_t>(last - first));
    for (size_t i = 0; i < snapshot.count; ++i) {
        snapshot.items[i].vt = VT_DISPATCH;
        snapshot.items[i].pdispVal = first[i];
        first[i]->AddRef();
    }

    EnumVariant* created = nullptr;
    VQCOM_THROW_IF_FAILED(EnumVariant::CreateInstance(&created));
    CComPtr<IUnknown> enumerator(created->GetUnknown());
    VARIANT* begin = snapshot.items;
    VQCOM_THROW_IF_FAILED(created->Init(begin, begin + snapshot.count, nullptr, AtlFlagTakeOwnership));
    snapshot.Release();
    VQCOM_THROW_IF_FAILED(enumerator->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(ppEnum)));
}
