#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorlund::platform {

// How one line of a profile file reads. The reader takes every line through
// read_ini_line; the writer builds its lines with ini_key_line and
// ini_section_line, which read back what they built. So a write never leaves
// a line that the next read takes for something else.
//
//  - blanks (spaces, tabs) and UTF-8 byte-order marks before a line or a name,
//    and blanks after it, do not count (files glued together carry the mark
//    of each at the start of its first line);
//  - a line starting with ';' is a comment;
//  - a line starting with '[' is a section header when it holds a ']': the
//    name lies between the '[' and the last ']'; without one it is nothing,
//    never a key;
//  - any other line is a key when it holds an '=' with a name before it; the
//    value is the rest: blanks trimmed, then one pair of matching surrounding
//    quotes (" or ') removed.
enum class IniLineKind { Other, Comment, Section, Key };

struct IniLine {
    IniLineKind kind = IniLineKind::Other;
    std::string_view name;   // the section's or key's name
    std::string_view value;  // the key's value as a reader gets it
};

IniLine read_ini_line(std::string_view text);

// A name as the profile functions compare it (without regard to case): the
// blanks and byte-order marks before it and the blanks after it removed.
std::string_view ini_name(std::string_view name);

// The line "key=value" that sets a key, nothing when that line would not read
// back as the key: an empty name, one that holds '=' or starts with '[' or
// ';', or a line break or other binary byte in the name or the value.
std::optional<std::string> ini_key_line(std::string_view key, std::string_view value);

// The header line "[section]", nothing for a name with binary bytes.
std::optional<std::string> ini_section_line(std::string_view section);

}  // namespace vorlund::platform
