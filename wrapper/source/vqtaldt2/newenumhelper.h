// CreateNewEnum: the IEnumVARIANT of every _NewEnum property, a snapshot of a list of interface
// pointers, each held as a VT_DISPATCH variant with a reference of its own.
#pragma once

#include <oaidl.h>

#include <memory>
#include <type_traits>
#include <vector>

// Builds the enumerator over [first, last) (no NULL entries) into *ppEnum. Sets *ppEnum to NULL
// first; throws on failure (E_POINTER for a NULL ppEnum) and then leaves no reference behind.
void CreateNewEnum(IDispatch* const* first, IDispatch* const* last, IUnknown** ppEnum);

namespace newenum_detail {
// The dispatch pointer of one list entry: an interface or object pointer, an owning pointer
// (get), a vqCOM::IPtr (Get) or a CComPtr (p).
template <class Entry>
IDispatch* ToDispatch(const Entry& entry) {
    if constexpr (std::is_pointer_v<Entry>)
        return entry;
    else if constexpr (requires { entry.get(); })
        return entry.get();
    else if constexpr (requires { entry.Get(); })
        return entry.Get();
    else
        return entry.p;
}
}  // namespace newenum_detail

// The same over any range of list entries (see ToDispatch), in list order.
template <class Iterator>
void CreateNewEnum(Iterator first, Iterator last, IUnknown** ppEnum) {
    std::vector<IDispatch*> entries;
    if constexpr (requires { last - first; }) entries.reserve(static_cast<size_t>(last - first));
    for (; first != last; ++first) entries.push_back(newenum_detail::ToDispatch(*first));
    IDispatch* const* begin = entries.data();
    CreateNewEnum(begin, begin + entries.size(), ppEnum);
}
