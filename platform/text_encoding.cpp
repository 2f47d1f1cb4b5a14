/*
 * Converts single bytes of code page 1252 to upper case, to a UTF-16 unit and back, and turns
 * UTF-16 strings into little-endian bytes and back. Only bytes 0x80 to 0x9F need the table
 * kHighUnits; every other byte equals its code point, so each conversion checks is_high first.
 */
#include "platform/text_encoding.h"

#include <algorithm>
#include <array>

namespace vorlund::platform {
namespace {

constexpr unsigned char kFirstHigh = 0x80;

// Bytes 0x80 to 0x9F as Unicode; every other byte is its own code point.
constexpr std::array<char16_t, 32> kHighUnits = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool is_high(unsigned value) {
    // True for 0x80 up to 0x9F inclusive, the 32 table entries.
    return value >= kFirstHigh && value < kFirstHigh + kHighUnits.size();
}

}  // namespace

char upper_1252(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (u >= 'a' && u <= 'z') {
        return static_cast<char>(u - 0x20);
    }
    // Accented small letters sit exactly 0x20 above their capitals: 0xE4 becomes 0xC4, while 0xDF,
    // below this range, stays.
    if (u >= 0xE0 && u <= 0xFE && u != 0xF7) {
        return static_cast<char>(u - 0x20);
    }
    switch (u) {
        case 0x9A:
            return static_cast<char>(0x8A);  // s caron
        case 0x9C:
            return static_cast<char>(0x8C);  // ligature oe
        case 0x9E:
            return static_cast<char>(0x8E);  // z caron
        case 0xFF:
            return static_cast<char>(0x9F);  // y diaeresis
        default:
            return c;
    }
}

char16_t utf16_of_1252(char c) {
    const auto u = static_cast<unsigned char>(c);
    // A high byte picks its table entry by offset: byte 0x85 reads kHighUnits[5].
    return is_high(u) ? kHighUnits[u - kFirstHigh] : static_cast<char16_t>(u);
}

std::optional<char> cp1252_of_utf16(char16_t unit) {
    // Units 0x80 to 0x9F are not taken as bytes directly; they go to the table search, so they map
    // back only where the table holds them.
    if (unit <= 0xFF && !is_high(unit)) {
        return static_cast<char>(unit);
    }
    const auto it = std::find(kHighUnits.begin(), kHighUnits.end(), unit);
    if (it == kHighUnits.end()) {
        return std::nullopt;
    }
    // The position found is the byte: index 5 gives 0x85.
    return static_cast<char>(kFirstHigh + (it - kHighUnits.begin()));
}

std::string utf16le_bytes(std::u16string_view units) {
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (const char16_t unit : units) {
        // Low byte first, then high byte, for little-endian order.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

std::u16string utf16le_units(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // The bound i + 1 < size drops a last odd byte: five bytes give two units.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
    return units;
}

}  // namespace vorlund::platform
