#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlund::platform {

// The program's texts are bytes in the ANSI code page 1252. Its rules live
// here once: letter case, and the way to and from UTF-16.

// The upper-case form of a character: a-z, the accented letters and umlauts
// 0xE0-0xFE (not the division sign 0xF7), and the four letters whose capitals
// lie in 0x80-0x9F (0x9A, 0x9C, 0x9E, 0xFF). Every other byte stays.
char upper_1252(char c);

// The UTF-16 unit of a byte. The five bytes the code page leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the control characters of the same
// value, as on Windows, so every text survives the trip.
char16_t utf16_of_1252(char c);

// The byte of a UTF-16 unit; nothing for a character the code page lacks.
std::optional<char> cp1252_of_utf16(char16_t unit);

// UTF-16 units as little-endian bytes, and back (a last odd byte is dropped).
std::string utf16le_bytes(std::u16string_view units);
std::u16string utf16le_units(std::string_view bytes);

}  // namespace vorlund::platform
