#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_encoding.h"

// Small text routines of the support library. Texts are byte strings in the
// ANSI code page 1252; a view is the whole text (a NUL inside is an ordinary
// byte, there is no terminator to look for).
namespace vorlund::lib {

// The upper-case form of one character in code page 1252 (umlauts too).
using platform::upper_1252;
// The whole text in upper case, character by character.
std::string upper_1252(std::string_view text);

// Position of the first occurrence of `part` in `text`, compared without
// regard to case (umlauts folded too); nothing if absent. An empty part is
// found at position 0.
std::optional<std::size_t> STR_str(std::string_view text, std::string_view part);

// Compares the upper-case forms byte by byte as unsigned values (a shorter
// text that is a prefix of the other sorts first): negative, 0 or positive.
int STR_cmp(std::string_view a, std::string_view b);
// The same for the first n characters of each text.
int STR_ncmp(std::string_view a, std::string_view b, std::size_t n);

// At most the first n characters of `source` (an empty text for n = 0).
std::string STR_ncpy(std::string_view source, std::size_t n);

// 0 if text and pattern have the same length and every character equals the
// pattern's (case-sensitive) or the pattern has '?' there; -1 otherwise.
int STR_wildcmp(std::string_view text, std::string_view pattern);

// True if the pattern matches the whole text: '*' any run (also empty), '?'
// exactly one character, other characters equal without regard to case.
bool STR_WildcardMatch(std::string_view text, std::string_view pattern);

// Removes blanks in place. Without list mode every blank goes; in list mode
// (comma-separated entries) the leading and trailing blanks and every blank
// directly before or after a comma go, blanks inside an entry stay:
// " 0190 , 0900 " becomes "0190,0900".
void STR_RemoveSpaces(std::string& text, bool list_mode);

// True if the text holds at least one complete UTF-8 multi-byte sequence and
// no sequence is broken by a byte that is not a continuation byte. Plain
// ASCII is not UTF-8 here; a sequence cut off at the end of the text does not
// count against it.
bool STR_isUTF8(std::string_view text);

}  // namespace vorlund::lib
