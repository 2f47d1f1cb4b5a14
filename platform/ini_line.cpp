/*
 * Classifies one profile line and builds key and section lines that are checked by reading them
 * back through the same classifier, so writer and reader agree on every name. ini_name strips
 * blanks and byte-order marks, and read_ini_line applies the line rules. The two builders reject
 * any text whose read-back differs.
 */
#include "platform/ini_line.h"

#include "platform/text_lines.h"

namespace vorlund::platform {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kCommentStart = ';';
constexpr char kSectionOpen = '[';
constexpr char kSectionClose = ']';
constexpr char kKeyEnd = '=';

// Only a matching pair goes: "'x" keeps its quote, and a lone quote stays because the size must be
// at least 2.
std::string_view strip_quotes(std::string_view value) {
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

}  // namespace

std::string_view ini_name(std::string_view name) {
    // Loops, so that blanks and marks in any alternation, such as blank, mark, blank, mark, are
    // all removed.
    for (;;) {
        const std::string_view trimmed = trim_blanks(name);
        if (trimmed.substr(0, kByteOrderMark.size()) != kByteOrderMark) {
            return trimmed;
        }
        name = trimmed.substr(kByteOrderMark.size());
    }
}

IniLine read_ini_line(std::string_view text) {
    const std::string_view line = ini_name(text);
    IniLine read;
    if (line.empty()) {
        return read;
    }
    if (line.front() == kCommentStart) {
        read.kind = IniLineKind::Comment;
        return read;
    }
    if (line.front() == kSectionOpen) {
        // rfind takes the last ']', so "[a]b]" names "a]b"; text after it is ignored.
        const auto close = line.rfind(kSectionClose);
        if (close != std::string_view::npos) {
            read.kind = IniLineKind::Section;
            read.name = ini_name(line.substr(1, close - 1));
        }
        return read;
    }
    const auto equals = line.find(kKeyEnd);
    if (equals == std::string_view::npos) {
        return read;
    }
    read.name = ini_name(line.substr(0, equals));
    // A line such as "=x" has an empty name and stays Other.
    if (!read.name.empty()) {
        read.kind = IniLineKind::Key;
        read.value = strip_quotes(trim_blanks(line.substr(equals + 1)));
    }
    return read;
}

std::optional<std::string> ini_key_line(std::string_view key, std::string_view value) {
    const std::string_view name = ini_name(key);
    if (has_binary_bytes(key) || has_binary_bytes(value)) {
        return std::nullopt;
    }
    std::string line = std::string(name) + kKeyEnd + std::string(value);
    const IniLine read = read_ini_line(line);
    // The read-back catches a name that would change the line's meaning: "[x" reads as a header,
    // ";x" as a comment, and "a=b" splits at the first '='.
    if (read.kind != IniLineKind::Key || read.name != name) {
        return std::nullopt;
    }
    return line;
}

std::optional<std::string> ini_section_line(std::string_view section) {
    const std::string_view name = ini_name(section);
    if (has_binary_bytes(section)) {
        return std::nullopt;
    }
    std::string line = kSectionOpen + std::string(name) + kSectionClose;
    const IniLine read = read_ini_line(line);
    if (read.kind != IniLineKind::Section || read.name != name) {
        return std::nullopt;
    }
    return line;
}

}  // namespace vorlund::platform
