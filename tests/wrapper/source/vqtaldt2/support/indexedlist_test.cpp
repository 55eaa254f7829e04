// The record list: inserts and removals anywhere keep the order that a plain array would have,
// and those at either end move a bounded number of entries on average however long the list is.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "indexedlist.h"

namespace {

using List = IndexedList<std::unique_ptr<int>, E_INVALIDARG>;

std::vector<int> Contents(const List& list) {
    std::vector<int> values;
    for (const auto& entry : list) values.push_back(entry ? *entry : -1);
    return values;
}

// Random inserts and removals at the front, the back and in between, against a plain array.
TEST(support_IndexedList, KeepsTheOrderOfAPlainArray) {
    std::mt19937 random(18);
    List list;
    std::vector<int> model;
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        const auto count = static_cast<unsigned>(model.size());
        const unsigned where = random() % 3;  // front, back, anywhere
        const unsigned position = where == 0 ? 0 : where == 1 ? count : static_cast<unsigned>(random() % (count + 1));
        // Grows in the first half, shrinks in the second, so that the list also empties again.
        if (random() % 4 < (step < 2000 ? 3u : 1u) || count == 0) {
            list.Insert(list.InsertPosition(static_cast<LONG>(position)), std::make_unique<int>(step));
            model.insert(model.begin() + position, step);
        } else {
            const unsigned index = position == count ? count - 1 : position;
            list.Remove(static_cast<LONG>(index));
            model.erase(model.begin() + index);
        }
        ASSERT_EQ(model, Contents(list));
        if (!model.empty()) {
            EXPECT_EQ(model.front(), *list.front());
            EXPECT_EQ(model.back(), *list.back());
            EXPECT_EQ(model[model.size() / 2], *list.At(static_cast<LONG>(model.size() / 2)));
        }
    }
    EXPECT_THROW(list.At(static_cast<LONG>(model.size())), vqCOM::Exception);
    EXPECT_THROW(list.InsertPosition(static_cast<LONG>(model.size() + 1)), vqCOM::Exception);
    list.Clear();
    EXPECT_TRUE(list.empty());
}

// An entry that counts how often an entry is moved.
struct Counted {
    static inline long moves = 0;
    Counted() = default;
    Counted(Counted&&) noexcept { ++moves; }
    Counted& operator=(Counted&&) noexcept {
        ++moves;
        return *this;
    }
};

TEST(support_IndexedList, EndsMoveFewEntriesPerCall) {
    constexpr int kEntries = 20000;
    struct Case {
        const char* name;
        bool front;  // insert at the front (or the back)
        bool takeFromFront;
    };
    const Case kCases[] = {
        {"fill from the front, empty from the front", true, true},
        {"fill from the back, empty from the front", false, true},
        {"fill from the front, empty from the back", true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        IndexedList<Counted, E_INVALIDARG> list;
        Counted::moves = 0;
        for (int i = 0; i < kEntries; ++i) list.Insert(c.front ? 0 : list.size(), Counted());
        EXPECT_LT(Counted::moves, 6L * kEntries);
        Counted::moves = 0;
        while (!list.empty()) list.Remove(c.takeFromFront ? 0 : static_cast<LONG>(list.size() - 1));
        EXPECT_LT(Counted::moves, 6L * kEntries);
    }
}

}  // namespace
