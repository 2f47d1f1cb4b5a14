/*
 * Holds a profile file as a list of lines, each keeping its original text and line end beside its
 * kind, name and value as read_ini_line sees them. parse builds the list, dropping binary lines
 * and what is orphaned under a damaged header. Look-ups and edits walk the list by blocks, since
 * one section may have several headers. Edits rebuild a changed line through make_line, so its
 * cached fields never drift from its text. text joins the lines back behind the byte-order mark.
 */
#include "platform/ini_text.h"

#include <algorithm>

#include "platform/text_lines.h"

namespace vorlund::platform {
namespace {

constexpr char kDosEndOfFile = 0x1A;

}  // namespace

IniText::Line IniText::make_line(std::string text, std::string eol) {
    const IniLine read = read_ini_line(text);
    Line line;
    line.kind = read.kind;
    line.name = std::string(read.name);
    line.value = std::string(read.value);
    line.text = std::move(text);
    line.eol = std::move(eol);
    return line;
}

IniText IniText::parse(std::string_view bytes) {
    IniText ini;
    // The mark is kept apart and put back by text(), so it never becomes part of the first line's
    // name.
    if (strip_utf8_bom(bytes)) {
        ini.bom_ = "\xEF\xBB\xBF";
    }
    // Files from DOS editors may end in an end-of-file mark.
    while (!bytes.empty() && bytes.back() == kDosEndOfFile) {
        bytes.remove_suffix(1);
    }
    auto lines = split_lines(bytes);
    // This ending is reused for every line an edit adds.
    ini.eol_ = first_line_end(lines);
    bool orphaned = false;  // behind a damaged section header
    for (auto& line : lines) {
        if (has_binary_bytes(line.text)) {
            ini.damaged_ = true;
            // Once set, orphaned stays on until a readable section header appears.
            orphaned = orphaned || looks_like_damaged_header(ini_name(line.text));
            continue;
        }
        Line parsed = make_line(std::move(line.text), std::move(line.eol));
        if (parsed.kind == Kind::Section) {
            orphaned = false;
        }
        if (!orphaned) {
            ini.lines_.push_back(std::move(parsed));
        }
    }
    return ini;
}

template <typename Visit>
void IniText::for_each_in_section(std::string_view section, Visit visit) const {
    const std::string_view wanted = ini_name(section);
    bool inside = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind == Kind::Section) {
            // Each header resets inside, so lines of another section lying between two blocks of
            // this one are skipped.
            inside = equal_nocase(lines_[i].name, wanted);
        } else if (inside) {
            visit(i);
        }
    }
}

std::optional<std::string> IniText::value(std::string_view section, std::string_view key) const {
    const std::string_view wanted = ini_name(key);
    std::optional<std::string> found;
    for_each_in_section(section, [&](std::size_t i) {
        const Line& line = lines_[i];
        // !found keeps the first match in file order; later duplicates are ignored.
        if (!found && line.kind == Kind::Key && equal_nocase(line.name, wanted)) {
            found = line.value;
        }
    });
    return found;
}

std::vector<std::string> IniText::key_names(std::string_view section) const {
    std::vector<std::string> names;
    for_each_in_section(section, [&](std::size_t i) {
        if (lines_[i].kind == Kind::Key) {
            // A key repeated in the section is listed as often as it appears.
            names.push_back(lines_[i].name);
        }
    });
    return names;
}

std::vector<std::string> IniText::section_names() const {
    std::vector<std::string> names;
    for (const Line& line : lines_) {
        if (line.kind != Kind::Section) {
            continue;
        }
        // A linear search keeps file order and case-blind uniqueness; its cost grows with the
        // square of the section count.
        const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& name) {
            return equal_nocase(name, line.name);
        });
        if (!known) {
            names.push_back(line.name);
        }
    }
    return names;
}

void IniText::append_line(std::string text) {
    // A last line without an ending, as in a file not ending in a newline, gets one first;
    // otherwise the new line would run on from it.
    if (!lines_.empty() && lines_.back().eol.empty()) {
        lines_.back().eol = eol_;
    }
    lines_.push_back(make_line(std::move(text), eol_));
}

bool IniText::set_value(std::string_view section, std::string_view key, std::string_view value) {
    // Both lines are built before anything changes, so a key, value or section that cannot be
    // written leaves the text untouched.
    const auto key_line = ini_key_line(key, value);
    const auto section_line = ini_section_line(section);
    if (!key_line || !section_line) {
        return false;
    }
    const std::string_view section_name = ini_name(section);
    const std::string_view key_name = ini_name(key);
    // The key that value() finds: the first in file order, in any block of
    // the section. A new key goes into the first block.
    std::optional<std::size_t> existing;
    std::optional<std::size_t> insert_at;
    bool inside = false;
    bool first_block = false;
    for (std::size_t i = 0; i < lines_.size() && !existing; ++i) {
        const Line& line = lines_[i];
        if (line.kind == Kind::Section) {
            // !insert_at restricts first_block to the section's first header; later blocks only
            // set inside.
            first_block = !insert_at && equal_nocase(line.name, section_name);
            inside = equal_nocase(line.name, section_name);
            if (first_block) {
                // Directly after the header, for a first block with no key lines yet.
                insert_at = i + 1;
            }
        } else if (inside && line.kind == Kind::Key) {
            if (equal_nocase(line.name, key_name)) {
                existing = i;
            } else if (first_block) {
                // Each further key moves the point behind it, so comments or blanks after the last
                // key stay below the new one.
                insert_at = i + 1;
            }
        }
    }
    if (existing) {
        Line& line = lines_[*existing];
        // The name keeps the case it has in the file.
        auto text = ini_key_line(line.name, value);
        // A value that cannot stand beside the file's spelling of the name, or a line already
        // identical, changes nothing.
        if (!text || *text == line.text) {
            return false;
        }
        line = make_line(std::move(*text), std::move(line.eol));
        return true;
    }
    if (insert_at) {
        // Inserting at the very end goes through append_line, so an unterminated last line first
        // gets its ending.
        if (*insert_at == lines_.size()) {
            append_line(*key_line);
        } else {
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*insert_at),
                          make_line(*key_line, eol_));
        }
        return true;
    }
    // A blank line separates the new section unless the file is empty or already ends with a blank
    // line.
    if (!lines_.empty() && !ini_name(lines_.back().text).empty()) {
        append_line("");
    }
    append_line(*section_line);
    append_line(*key_line);
    return true;
}

bool IniText::erase_key(std::string_view section, std::string_view key) {
    const std::string_view key_name = ini_name(key);
    std::vector<std::size_t> doomed;
    for_each_in_section(section, [&](std::size_t i) {
        if (lines_[i].kind == Kind::Key && equal_nocase(lines_[i].name, key_name)) {
            doomed.push_back(i);
        }
    });
    // Erasing from the back keeps the indices still to be erased valid.
    for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    return !doomed.empty();
}

bool IniText::erase_section(std::string_view section) {
    const std::string_view section_name = ini_name(section);
    std::vector<Line> kept;
    bool inside = false;
    for (Line& line : lines_) {
        if (line.kind == Kind::Section) {
            // inside is set before the test, so the matching header is dropped along with its
            // lines.
            inside = equal_nocase(line.name, section_name);
        }
        if (!inside) {
            kept.push_back(std::move(line));
        }
    }
    const bool changed = kept.size() != lines_.size();
    lines_ = std::move(kept);
    return changed;
}

std::string IniText::text() const {
    std::string out = bom_;
    for (const Line& line : lines_) {
        out += line.text;
        out += line.eol;
    }
    return out;
}

}  // namespace vorlund::platform
