// The list methods that the record list of each file and the reporting-record collections share,
// written once over an IndexedList: _NewEnum, the count, the item, Remove and Clear. Each is one
// method boundary whose errors carry the class id it is given. Add stays with each class: what it
// inserts differs.
#pragma once

#include <windows.h>

#include "vqcomexception.h"

namespace listmethods {

// The IEnumVARIANT over a snapshot of the list; a NULL out-parameter is E_POINTER.
template <class List>
HRESULT NewEnum(const CLSID& clsid, const List& list, IUnknown** enumerator) {
    VQCOM_TRY {
        if (!enumerator) return E_POINTER;
        list.Enumerate(enumerator);
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

// The number of entries; a NULL out-parameter is E_POINTER.
template <class List>
HRESULT Count(const List& list, LONG* count) {
    vqCOM::ClearErrorInfo();
    if (!count) return E_POINTER;
    *count = static_cast<LONG>(list.size());
    return S_OK;
}

// What Item leaves in its out-parameter when the index is refused: the DTAZV lists set it to NULL
// first, a DTAUS file leaves it as the caller gave it.
enum class ItemOnFailure { kLeftAsGiven, kNull };

// The entry at index with a new reference; a bad index is the list's own HRESULT.
template <class Interface, class List>
HRESULT Item(const CLSID& clsid, const List& list, LONG index, Interface** item, ItemOnFailure onFailure) {
    VQCOM_TRY {
        if (!item) return E_POINTER;
        if (onFailure == ItemOnFailure::kNull) *item = nullptr;
        Interface* entry = list.At(index).operator->();
        entry->AddRef();
        *item = entry;
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

// Takes the entry at index out of the list.
template <class List>
HRESULT Remove(const CLSID& clsid, List& list, LONG index) {
    VQCOM_TRY {
        list.Remove(index);
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

// Takes every entry out of the list.
template <class List>
HRESULT Clear(const CLSID& clsid, List& list) {
    VQCOM_TRY {
        list.Clear();
        return S_OK;
    }
    VQCOM_CATCH(clsid)
}

}  // namespace listmethods
