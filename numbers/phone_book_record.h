#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

namespace vorlund::numbers {

// One entry of the phone book as kept in memory: the name (code page 1252
// bytes) and the cleaned number and second number (either may be empty).
struct PhoneBookEntry {
    std::string name;
    std::string number;
    std::string second_number;

    friend bool operator==(const PhoneBookEntry&, const PhoneBookEntry&) = default;
};

// The fixed record layout of telbook.dat.
namespace telbook {
inline constexpr std::size_t kRecordSize = 128;
inline constexpr std::size_t kNameOffset = 0;
inline constexpr std::size_t kNumberOffset = 30;
inline constexpr std::size_t kSecondKindOffset = 76;
inline constexpr std::size_t kSecondNumberOffset = 88;
inline constexpr std::size_t kFieldSize = 30;
// Kinds 0, 1 and 2 mark a second number in use; every other value none.
inline constexpr unsigned char kLastSecondKind = 2;
// The book's padding: a number ends at its first upper-case F.
inline constexpr char kNumberPadding = 'F';
}  // namespace telbook

// The entry one record holds, or nothing when the record has no number.
// Every field is read within the record whatever its bytes: a text ends at
// its first NUL or at the end of its field. Control characters in the name
// become blanks, so a name can never break a line it is written into.
std::optional<PhoneBookEntry> parse_phone_book_record(
    std::span<const unsigned char, telbook::kRecordSize> record);

// Packs a record the way the product family writes one (for tests, tools and
// benchmarks): texts cut to their fields, the rest NUL.
std::string pack_phone_book_record(std::string_view name, std::string_view number,
                                   std::string_view second_number = {},
                                   unsigned char second_kind = 0xFF);

}  // namespace vorlund::numbers
