#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlund::platform {

// Small text tools shared by the profile and registry file readers.

// One line of a text file: its bytes and the line end that followed it
// ("\r\n", "\n", "\r", or empty for a last line without one).
struct TextLine {
    std::string text;
    std::string eol;
};

// Splits a file's bytes into lines; CR LF, LF and a lone CR end a line.
std::vector<TextLine> split_lines(std::string_view bytes);

// The line end a file uses (that of its first line), CR LF when it has none.
std::string first_line_end(const std::vector<TextLine>& lines);

// Removes a leading UTF-8 byte order mark; true when there was one.
bool strip_utf8_bom(std::string_view& bytes);

// Without surrounding blanks (spaces and tabs).
std::string_view trim_blanks(std::string_view text);

// Compares two code page 1252 texts without regard to letter case (the
// accented letters included, as Windows compares names).
bool equal_nocase(std::string_view a, std::string_view b);

// True when the text holds a byte that has no place on a text line: a control
// byte below 0x20 other than TAB, or DEL (0x7F).
bool has_binary_bytes(std::string_view text);

// True when the text holds any control byte (below 0x20, TAB included, or
// DEL): such a text cannot stand as a name or a quoted value on one line.
bool has_control_bytes(std::string_view text);

// Whether a line that holds binary bytes was once a section header ("[...]"):
// what follows it cannot be placed and must not fall to the section before.
bool looks_like_damaged_header(std::string_view text);

}  // namespace vorlund::platform
