// IndexedList: the ordered list behind every indexed collection of the module (the records of a
// file, the entries of a reporting-record collection), with the index rules they share: an insert
// position is -1 (append) or 0 to the count, an item index 0 to the count minus one. Each list
// names the HRESULT that a bad position or index raises; a refused call leaves the list unchanged.
// The entries stand in one array with free room before the first one, so that inserting and
// removing at either end take amortised constant time (clients that fill the list from the front,
// or take processed entries off the front), and the list stays one contiguous range.
#pragma once

#include <atlbase.h>
#include <oaidl.h>

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

#include "newenumhelper.h"
#include "vqcomexception.h"

template <class Entry, HRESULT BadIndex>
class IndexedList {
public:
    using const_iterator = typename std::vector<Entry>::const_iterator;
    using iterator = typename std::vector<Entry>::iterator;

    size_t size() const noexcept { return m_slots.size() - m_first; }
    bool empty() const noexcept { return size() == 0; }
    const_iterator begin() const noexcept { return m_slots.begin() + Offset(); }
    const_iterator end() const noexcept { return m_slots.end(); }
    iterator begin() noexcept { return m_slots.begin() + Offset(); }
    iterator end() noexcept { return m_slots.end(); }
    const Entry& front() const noexcept { return m_slots[m_first]; }
    const Entry& back() const noexcept { return m_slots.back(); }

    // The position that beforeIndex names for an insert: -1 stands for the count; the position is
    // compared with the count as an unsigned number, so every other negative value is refused.
    size_t InsertPosition(LONG beforeIndex) const {
        const size_t position = beforeIndex == -1 ? size() : static_cast<ULONG>(beforeIndex);
        if (position > size()) throw vqCOM::Exception(BadIndex, VQCOM_LOCATION);
        return position;
    }
    // Inserts at a position from InsertPosition; returns the stored entry. Entries before the
    // position move toward the front when that is the shorter way and there is room.
    const Entry& Insert(size_t position, Entry entry) {
        // Room for a few entries with the first, so that a short list (the reporting records of a
        // payment are mostly one to three) takes one allocation.
        if (m_slots.capacity() == 0) m_slots.reserve(kFirstRoom);
        if (position == 0 && m_first == 0 && !empty()) MakeFrontRoom();
        if (m_first > 0 && position <= size() / 2) {
            --m_first;
            std::move(begin() + 1, begin() + 1 + static_cast<std::ptrdiff_t>(position), begin());
            Entry& stored = m_slots[m_first + position];
            stored = std::move(entry);
            return stored;
        }
        return *m_slots.insert(begin() + static_cast<std::ptrdiff_t>(position), std::move(entry));
    }
    // The entry at index (0-based).
    const Entry& At(LONG index) const { return m_slots[m_first + Require(index)]; }
    // Takes the entry at index out of the list; the rest keep their order. The entry is let go
    // once the list is consistent again.
    void Remove(LONG index) {
        const size_t at = Require(index);
        [[maybe_unused]] Entry removed = std::move(m_slots[m_first + at]);
        if (at < size() / 2) {
            std::move_backward(begin(), begin() + static_cast<std::ptrdiff_t>(at),
                               begin() + static_cast<std::ptrdiff_t>(at) + 1);
            ++m_first;
            // Room that has grown far beyond the entries is given back.
            if (m_first > kLeastRoom && m_first > 2 * size()) {
                m_slots.erase(m_slots.begin(), m_slots.begin() + Offset());
                m_first = 0;
            }
        } else {
            m_slots.erase(begin() + static_cast<std::ptrdiff_t>(at));
        }
    }
    // Empties the list. The entries are let go only once the list is empty, so that whatever
    // their release runs sees a consistent list.
    void Clear() noexcept {
        std::vector<Entry> removed;
        removed.swap(m_slots);
        m_first = 0;
    }

    // Counted references to the entries, in list order. A walk that hands control to client code
    // (a getter of a client's record, a client stream's Read or Write) goes over these, so a change
    // of the list during the call frees nothing that the walk still uses.
    auto Snapshot() const {
        using Pointee = std::remove_pointer_t<decltype(std::declval<const Entry&>().operator->())>;
        std::vector<CComPtr<Pointee>> references;
        references.reserve(size());
        for (const Entry& entry : *this) references.emplace_back(entry.operator->());
        return references;
    }

    // The IEnumVARIANT over a snapshot of the entries in list order (CreateNewEnum).
    void Enumerate(IUnknown** enumerator) const { CreateNewEnum(begin(), end(), enumerator); }

private:
    static constexpr size_t kLeastRoom = 8;
    static constexpr size_t kFirstRoom = 3;

    std::ptrdiff_t Offset() const noexcept { return static_cast<std::ptrdiff_t>(m_first); }

    size_t Require(LONG index) const {
        if (index < 0 || static_cast<size_t>(index) >= size()) throw vqCOM::Exception(BadIndex, VQCOM_LOCATION);
        return static_cast<size_t>(index);
    }

    // Moves the entries into a new array with as much room before them as they take (at least
    // kLeastRoom), so that front inserts cost a copy of the list only after doubling it.
    void MakeFrontRoom() {
        const size_t room = std::max(size(), kLeastRoom);
        std::vector<Entry> slots(room);
        slots.reserve(room + size() + 1);
        for (Entry& entry : *this) slots.push_back(std::move(entry));
        m_slots.swap(slots);
        m_first = room;
    }

    // [0, m_first) is free room (empty entries), [m_first, end) the list.
    std::vector<Entry> m_slots;
    size_t m_first = 0;
};
