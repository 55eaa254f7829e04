// What every record table of the bank formats shares: a table is a constant array of fields in
// byte order, each with an offset and a width, and must cover its record without gaps or
// overlaps (tested with static_assert where the table is defined).
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace tal {

// Whether the fields run from byte 0 to length without gaps or overlaps.
template <class F, size_t N>
constexpr bool CoversWithoutGaps(const std::array<F, N>& fields, size_t length) {
    size_t next = 0;
    for (const F& field : fields) {
        if (field.offset != next || field.width == 0) return false;
        next += field.width;
    }
    return next == length;
}

// The field with the id; the id must be in the table (fields without an id have none).
template <class F, size_t N>
constexpr const F& FieldOf(const std::array<F, N>& fields, std::string_view id) {
    for (const F& field : fields)
        if (field.id != nullptr && std::string_view(field.id) == id) return field;
    throw "no such field";  // not reached for the ids the code names; makes a constant expression fail
}

}  // namespace tal
