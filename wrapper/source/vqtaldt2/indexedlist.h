// IndexedList: the ordered list behind every indexed collection of the module (the records of a
// file, the entries of a reporting-record collection), with the index rules they share: an insert
// position is -1 (append) or 0 to the count, an item index 0 to the count minus one. Each list
// names the HRESULT that a bad position or index raises; a refused call leaves the list unchanged.
#pragma once

#include <oaidl.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "newenumhelper.h"
#include "vqcomexception.h"

template <class Entry, HRESULT BadIndex>
class IndexedList {
public:
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    size_t size() const noexcept { return m_entries.size(); }
    bool empty() const noexcept { return m_entries.empty(); }
    const_iterator begin() const noexcept { return m_entries.begin(); }
    const_iterator end() const noexcept { return m_entries.end(); }
    iterator begin() noexcept { return m_entries.begin(); }
    iterator end() noexcept { return m_entries.end(); }
    const Entry& front() const noexcept { return m_entries.front(); }
    const Entry& back() const noexcept { return m_entries.back(); }

    // The position that beforeIndex names for an insert: -1 stands for the count; the position is
    // compared with the count as an unsigned number, so every other negative value is refused.
    size_t InsertPosition(LONG beforeIndex) const {
        const size_t position = beforeIndex == -1 ? m_entries.size() : static_cast<ULONG>(beforeIndex);
        if (position > m_entries.size()) throw vqCOM::Exception(BadIndex, VQCOM_LOCATION);
        return position;
    }
    // Inserts at a position from InsertPosition; returns the stored entry.
    const Entry& Insert(size_t position, Entry entry) {
        return *m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    }
    // The entry at index (0-based).
    const Entry& At(LONG index) const { return m_entries[Require(index)]; }
    // Takes the entry at index out of the list; the rest keep their order.
    void Remove(LONG index) {
        Entry removed = std::move(m_entries[Require(index)]);
        m_entries.erase(m_entries.begin() + index);
    }
    // Empties the list. The entries are let go only once the list is empty, so that whatever
    // their release runs sees a consistent list.
    void Clear() noexcept {
        std::vector<Entry> removed;
        removed.swap(m_entries);
    }

    // The IEnumVARIANT over a snapshot of the entries in list order (CreateNewEnum).
    void Enumerate(IUnknown** enumerator) const { CreateNewEnum(m_entries.begin(), m_entries.end(), enumerator); }

private:
    size_t Require(LONG index) const {
        if (index < 0 || static_cast<size_t>(index) >= m_entries.size())
            throw vqCOM::Exception(BadIndex, VQCOM_LOCATION);
        return static_cast<size_t>(index);
    }

    std::vector<Entry> m_entries;
};
