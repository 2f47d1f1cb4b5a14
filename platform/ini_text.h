#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_line.h"

namespace vorlund::platform {

// The text of one profile (INI) file, read and edited line by line the way
// the Windows profile functions treat it. Every line that an edit does not
// touch is written back byte for byte, with its own line end. What a line is
// (header, key, comment) and the names that edits and look-ups compare follow
// the one rule of ini_line.h, so an edit changes the entry a reader finds.
//
// A line holding binary bytes (NUL or other control bytes) cannot be read;
// it counts as missing, marks the text as damaged and is left out when the
// text is written again. When such a line was a section header, the lines up
// to the next header go with it (their section is unknown).
class IniText {
  public:
    static IniText parse(std::string_view bytes);

    bool damaged() const { return damaged_; }

    // The value of the first such key in the first block that has it: blanks
    // trimmed, then one pair of matching surrounding quotes removed.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::vector<std::string> key_names(std::string_view section) const;
    // Each section once (in the case of its first header), in file order.
    std::vector<std::string> section_names() const;

    // The edits; each returns true when the text changed.
    // set_value replaces the line of the key that value() finds, or adds
    // "key=value" after the last key line of the section's first block, or a
    // new section at the end (after a blank line when the file does not end
    // with one). A key or value that cannot stand on its line (see
    // ini_key_line) changes nothing.
    bool set_value(std::string_view section, std::string_view key, std::string_view value);
    bool erase_key(std::string_view section, std::string_view key);
    // Removes every block of the section: its header and all lines up to the
    // next section header.
    bool erase_section(std::string_view section);

    std::string text() const;

  private:
    using Kind = IniLineKind;
    struct Line {
        std::string text;
        std::string eol;
        Kind kind = Kind::Other;
        std::string name;   // the section's or key's name (see ini_name)
        std::string value;  // a key's value as a reader gets it
    };

    static Line make_line(std::string text, std::string eol);
    // Calls visit(index) for every line inside a block of the section.
    template <typename Visit>
    void for_each_in_section(std::string_view section, Visit visit) const;
    void append_line(std::string text);

    std::vector<Line> lines_;
    std::string bom_;
    std::string eol_ = "\r\n";
    bool damaged_ = false;
};

}  // namespace vorlund::platform
