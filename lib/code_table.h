#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

namespace vorlund::lib {

// Protocol and code tables are constexpr arrays of rows with a `code` member,
// sorted by code with every code once (check it with a static_assert), so a
// code is found by binary search.

template <typename Table>
constexpr bool sorted_and_unique(const Table& table) {
    const auto last = std::end(table);
    return std::adjacent_find(std::begin(table), last, [](const auto& a, const auto& b) {
               return !(a.code < b.code);
           }) == last;
}

// The row of a code, or null when the table does not know it.
template <typename Table, typename Code>
constexpr auto find_code(const Table& table, Code code) -> decltype(&*std::begin(table)) {
    const auto last = std::end(table);
    const auto found = std::lower_bound(
        std::begin(table), last, code, [](const auto& row, const Code& c) { return row.code < c; });
    return found != last && found->code == code ? &*found : nullptr;
}

// The rows of the simplest tables: a one-byte code and its text or value.
struct CodeText {
    std::uint8_t code;
    std::string_view text;
};

struct CodeValue {
    std::uint8_t code;
    std::uint8_t value;
};

// The text of a code, or none when the table does not know it.
template <typename Table, typename Code>
constexpr std::optional<std::string_view> text_of(const Table& table, Code code) {
    if (const auto* row = find_code(table, code)) {
        return row->text;
    }
    return std::nullopt;
}

template <typename Table, typename Code>
constexpr std::optional<std::uint8_t> value_of(const Table& table, Code code) {
    if (const auto* row = find_code(table, code)) {
        return row->value;
    }
    return std::nullopt;
}

}  // namespace vorlund::lib
