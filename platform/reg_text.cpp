/*
 * Reads and rewrites the text of a registry editor export (REGEDIT4 or version 5.00) as a list of
 * keys, each with its values. RegText::parse strips a UTF-8 byte-order mark, splits the lines,
 * keeps the first line end for output and runs a Parser. The Parser walks the lines once, tracking
 * the index of the key the values belong to. Each value keeps the lines it was read from, and
 * text() writes those back, so only values changed through set_string get new lines from
 * format_string. Anything that cannot be read sets damaged_ and is dropped instead of stopping the
 * parse.
 */
#include "platform/reg_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/text_encoding.h"
#include "platform/text_lines.h"

namespace vorlund::platform {
namespace {

constexpr std::string_view kRegedit4Header = "REGEDIT4";
constexpr std::string_view kVersion5Header = "Windows Registry Editor Version 5.00";
constexpr std::string_view kHexPrefix = "hex";
constexpr std::string_view kDwordPrefix = "dword:";
// Eight hex digits are the most a 32-bit number holds, so parse_hex_number cannot overflow.
constexpr std::size_t kDwordDigits = 8;
// Type numbers as written in hex(N): 1 is a string and 2 an expandable string. The bytes of both
// are decoded as text; any other type is kept only as its lines.
constexpr std::uint32_t kTypeString = 1;
constexpr std::uint32_t kTypeExpandString = 2;
constexpr std::size_t kHexLineWidth = 76;  // where the editor wraps hex bytes
constexpr std::string_view kHexIndent = "  ";

constexpr char kUnmappable = '?';

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equal_nocase(text.substr(0, prefix.size()), prefix);
}

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parse_hex_number(std::string_view text, std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : text) {
        const auto digit = hex_digit(c);
        if (!digit) {
            return std::nullopt;
        }
        number = number * 16 + *digit;
    }
    return number;
}

// "41,0d,0a,00": two hex digits per byte, nothing else; an empty list is
// fine, a cut-short byte or a trailing comma is not.
std::optional<std::string> parse_hex_bytes(std::string_view text) {
    // Blanks around each byte are allowed: "41, 0d" gives A and CR, while "41," and "4" give
    // nothing.
    std::string bytes;
    if (trim_blanks(text).empty()) {
        return bytes;
    }
    for (;;) {
        const auto comma = text.find(',');
        const std::string_view token = trim_blanks(text.substr(0, comma));
        const auto byte = token.size() == 2 ? parse_hex_number(token, 2) : std::nullopt;
        if (!byte) {
            return std::nullopt;
        }
        bytes += static_cast<char>(*byte);
        if (comma == std::string_view::npos) {
            return bytes;
        }
        text.remove_prefix(comma + 1);
    }
}

// A quoted text starting at text[at] == '"' with \\ and \" escaped; the
// position after the closing quote goes to end.
std::optional<std::string> read_quoted(std::string_view text, std::size_t at, std::size_t& end) {
    std::string out;
    for (std::size_t i = at + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
            ++i;
        }
        out += text[i];
    }
    return std::nullopt;
}

std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

// The position of the value's data behind "name"= or @=, and the name.
std::optional<std::size_t> value_data_start(std::string_view line, std::string& name) {
    // From "Name" = "x" the name becomes Name and the result is the position of the opening quote
    // of "x"; @ names the default value and leaves the name empty.
    std::size_t at = 0;
    if (line.empty()) {
        return std::nullopt;
    }
    if (line.front() == '@') {
        name.clear();
        at = 1;
    } else if (line.front() == '"') {
        auto quoted_name = read_quoted(line, 0, at);
        if (!quoted_name) {
            return std::nullopt;
        }
        name = std::move(*quoted_name);
    } else {
        return std::nullopt;
    }
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    if (at >= line.size() || line[at] != '=') {
        return std::nullopt;
    }
    ++at;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) {
        ++at;
    }
    return at;
}

bool same_path(const RegText::KeyPath& a, const RegText::KeyPath& b, std::size_t length) {
    if (a.size() < length || b.size() < length) {
        return false;
    }
    for (std::size_t i = 0; i < length; ++i) {
        if (!equal_nocase(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

std::string join_key_path(const RegText::KeyPath& path) {
    std::string text;
    for (const auto& part : path) {
        if (!text.empty()) {
            text += '\\';
        }
        text += part;
    }
    return text;
}

}  // namespace

RegText::KeyPath RegText::split_key_path(std::string_view text) {
    RegText::KeyPath path;
    while (!text.empty()) {
        const auto slash = text.find('\\');
        const std::string_view part = trim_blanks(text.substr(0, slash));
        if (!part.empty()) {
            path.emplace_back(part);
        }
        if (slash == std::string_view::npos) {
            break;
        }
        text.remove_prefix(slash + 1);
    }
    return path;
}

// Reads the lines of a hive file one after the other.
class RegText::Parser {
  public:
    Parser(RegText& reg, std::vector<TextLine> lines) : reg_(reg), lines_(std::move(lines)) {}

    // Each read_line call consumes at least one line, so the loop ends.
    void run() {
        read_header();
        while (next_ < lines_.size()) {
            read_line();
        }
    }

  private:
    // Blank lines before the header are skipped; the header must match exactly after trimming, so
    // a lower-case regedit4 is not taken as one.
    void read_header() {
        while (next_ < lines_.size() && trim_blanks(lines_[next_].text).empty()) {
            ++next_;
        }
        if (next_ == lines_.size()) {
            return;
        }
        const std::string_view first = trim_blanks(lines_[next_].text);
        if (first == kRegedit4Header) {
            reg_.format_ = Format::Regedit4;
        } else if (first == kVersion5Header) {
            reg_.format_ = Format::Version5;
        } else {
            reg_.damaged_ = true;  // the line itself is read as any other
            return;
        }
        ++next_;
    }

    void read_line() {
        const std::string& raw = lines_[next_].text;
        const std::string_view line = trim_blanks(raw);
        // Binary bytes are checked on the raw line before anything else. A line that looks like a
        // damaged key header clears current_, so the values after it are dropped rather than added
        // to the key before.
        if (has_binary_bytes(raw)) {
            reg_.damaged_ = true;
            if (looks_like_damaged_header(raw)) {
                current_ = std::nullopt;
            }
            ++next_;
        } else if (line.empty() || line.front() == ';') {
            ++next_;
        } else if (line.front() == '[') {
            read_key_header(line);
            ++next_;
        } else {
            read_value();
        }
    }

    // rfind takes the last ']', so [A]B] names the key A]B. With no ']' the header is empty and
    // current_ stays empty, so the key's values are dropped as damaged.
    void read_key_header(std::string_view line) {
        current_ = std::nullopt;
        const auto close = line.rfind(']');
        const std::string_view header = close == std::string_view::npos
                                            ? std::string_view()
                                            : trim_blanks(line.substr(1, close - 1));
        KeyPath path = split_key_path(header);
        if (path.empty()) {
            reg_.damaged_ = true;
            return;
        }
        // A header seen before resumes that key, so its values merge into it, and text() writes
        // the first spelling of the header.
        for (std::size_t i = 0; i < reg_.keys_.size(); ++i) {
            if (reg_.keys_[i].path.size() == path.size() &&
                same_path(reg_.keys_[i].path, path, path.size())) {
                current_ = i;
                return;
            }
        }
        reg_.keys_.push_back({std::string(header), std::move(path), {}});
        current_ = reg_.keys_.size() - 1;
    }

    // One value, with its continuation lines when its hex bytes run on.
    void read_value() {
        // The first line is consumed even when the value turns out unreadable, so the parse always
        // moves on.
        Value value;
        value.lines.push_back(lines_[next_++].text);
        std::string logical(trim_blanks(value.lines.front()));
        const auto data_at = value_data_start(logical, value.name);
        if (!data_at) {
            reg_.damaged_ = true;
            return;
        }
        if (starts_with_nocase(std::string_view(logical).substr(*data_at), kHexPrefix)) {
            while (!logical.empty() && logical.back() == '\\') {
                logical.pop_back();
                if (next_ == lines_.size() || has_binary_bytes(lines_[next_].text)) {
                    reg_.damaged_ = true;  // the rest of the value is lost
                    return;
                }
                value.lines.push_back(lines_[next_++].text);
                logical += trim_blanks(value.lines.back());
            }
        }
        // A value before any valid key header is dropped too, as current_ is then empty.
        if (!read_data(std::string_view(logical).substr(*data_at), value) || !current_) {
            reg_.damaged_ = true;
            return;
        }
        auto& values = reg_.keys_[*current_].values;
        const auto same = std::find_if(values.begin(), values.end(), [&](const Value& v) {
            return equal_nocase(v.name, value.name);
        });
        if (same == values.end()) {
            values.push_back(std::move(value));
        } else {
            *same = std::move(value);  // as an import would, the later one wins
        }
    }

    // Accepts a quoted string with only blanks after it, hex data, dword: with one to eight hex
    // digits, or the '-' delete mark; dword data is checked but not kept in data.
    bool read_data(std::string_view data, Value& value) const {
        if (!data.empty() && data.front() == '"') {
            std::size_t end = 0;
            auto text = read_quoted(data, 0, end);
            if (!text || !trim_blanks(data.substr(end)).empty()) {
                return false;
            }
            value.type = Type::String;
            value.data = std::move(*text);
            return true;
        }
        if (starts_with_nocase(data, kHexPrefix)) {
            return read_hex(data.substr(kHexPrefix.size()), value);
        }
        if (starts_with_nocase(data, kDwordPrefix)) {
            return parse_hex_number(trim_blanks(data.substr(kDwordPrefix.size())), kDwordDigits)
                .has_value();
        }
        return trim_blanks(data) == "-";  // the import's mark for a deleted value
    }

    // "(1):41,00" or ":01,02" behind "hex".
    bool read_hex(std::string_view rest, Value& value) const {
        // "hex:" means type 3 and "hex(2):" type 2. Types other than 1 and 2 do not fill data and
        // only mark the value Other, so string_value gives nothing for them.
        std::uint32_t type = 3;  // plain hex: binary data
        if (!rest.empty() && rest.front() == '(') {
            const auto close = rest.find(')');
            if (close == std::string_view::npos) {
                return false;
            }
            const auto number = parse_hex_number(rest.substr(1, close - 1), kDwordDigits);
            if (!number) {
                return false;
            }
            type = *number;
            rest.remove_prefix(close + 1);
        }
        if (rest.empty() || rest.front() != ':') {
            return false;
        }
        const auto bytes = parse_hex_bytes(rest.substr(1));
        if (!bytes) {
            return false;
        }
        if (type != kTypeString && type != kTypeExpandString) {
            value.type = Type::Other;
            return true;
        }
        auto text = decode_string(*bytes);
        if (!text) {
            return false;
        }
        value.type = type == kTypeString ? Type::String : Type::ExpandString;
        value.data = std::move(*text);
        return true;
    }

    // A string's bytes end in its terminator; without it they were cut short.
    std::optional<std::string> decode_string(const std::string& bytes) const {
        // For REGEDIT4 a string is single bytes ending in one NUL: 41,00 gives A. Version 5 needs
        // an even count ending in two NULs: 41,00,00,00 gives one unit, A, while 41,00 alone is
        // refused.
        if (reg_.format_ == Format::Regedit4) {
            if (bytes.empty() || bytes.back() != '\0') {
                return std::nullopt;
            }
            return bytes.substr(0, bytes.size() - 1);
        }
        if (bytes.size() < 2 || bytes.size() % 2 != 0 || bytes[bytes.size() - 1] != '\0' ||
            bytes[bytes.size() - 2] != '\0') {
            return std::nullopt;
        }
        std::string text;
        for (const char16_t unit :
             utf16le_units(std::string_view(bytes).substr(0, bytes.size() - 2))) {
            // Each unit goes to its cp1252 byte through cp1252_of_utf16, so a unit the code page
            // lacks becomes '?'.
            text += cp1252_of_utf16(unit).value_or(kUnmappable);
        }
        return text;
    }

    RegText& reg_;
    std::vector<TextLine> lines_;
    std::size_t next_ = 0;
    // An index into reg_.keys_ rather than a pointer, because push_back in read_key_header may
    // move the keys; it is empty before the first valid header and after a bad one.
    std::optional<std::size_t> current_;
};

RegText RegText::parse(std::string_view bytes) {
    RegText reg;
    strip_utf8_bom(bytes);
    auto lines = split_lines(bytes);
    // text() ends every line with this first line end, so a CR LF file stays CR LF.
    reg.eol_ = first_line_end(lines);
    Parser(reg, std::move(lines)).run();
    return reg;
}

// A linear scan for a path with the same number of parts, each equal without regard to case; the
// first match wins.
const RegText::Key* RegText::find_key(const KeyPath& path) const {
    for (const Key& key : keys_) {
        if (key.path.size() == path.size() && same_path(key.path, path, path.size())) {
            return &key;
        }
    }
    return nullptr;
}

RegText::Key* RegText::find_key(const KeyPath& path) {
    return const_cast<Key*>(std::as_const(*this).find_key(path));
}

// Unlike find_key, only the first path.size() parts are compared, so a listed subkey makes its
// parent exist: with only HKCU\A\B listed, HKCU\A exists. An empty path exists as soon as any key
// is listed.
bool RegText::key_exists(const KeyPath& path) const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [&](const Key& key) { return same_path(key.path, path, path.size()); });
}

std::optional<std::string> RegText::string_value(const KeyPath& path, std::string_view name) const {
    const Key* key = find_key(path);
    if (key == nullptr) {
        return std::nullopt;
    }
    for (const Value& value : key->values) {
        if (equal_nocase(value.name, name)) {
            if (value.type == Type::Other) {
                return std::nullopt;
            }
            return value.data;
        }
    }
    return std::nullopt;
}

std::vector<std::string> RegText::value_names(const KeyPath& path) const {
    std::vector<std::string> names;
    if (const Key* key = find_key(path)) {
        for (const Value& value : key->values) {
            names.push_back(value.name);
        }
    }
    return names;
}

bool RegText::create_key(const KeyPath& path) {
    if (path.empty() || find_key(path) != nullptr) {
        return false;
    }
    // Every key below the hive gets a section, as the editor lists them.
    for (std::size_t length = std::min<std::size_t>(2, path.size()); length <= path.size();
         ++length) {
        // For HKCU\A\B with nothing listed, HKCU\A and HKCU\A\B are added in that order, but not
        // HKCU alone; a one-part path is added as it is. New keys go after all existing ones.
        KeyPath prefix(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(length));
        if (find_key(prefix) == nullptr) {
            keys_.push_back({join_key_path(prefix), std::move(prefix), {}});
        }
    }
    return true;
}

bool RegText::set_string(const KeyPath& path, std::string_view name, std::string_view data) {
    // changed is true when the key had to be created; find_key then fails only for an empty path.
    bool changed = create_key(path);
    Key* key = find_key(path);
    if (key == nullptr) {
        return changed;
    }
    auto it = std::find_if(key->values.begin(), key->values.end(),
                           [&](const Value& value) { return equal_nocase(value.name, name); });
    if (it == key->values.end()) {
        key->values.push_back({std::string(name), Type::String, {}, {}});
        it = key->values.end() - 1;
    } else if (it->type == Type::String && it->data == data) {
        return changed;
    }
    it->type = Type::String;
    it->data = std::string(data);
    it->lines = format_string(it->name, data);
    return true;
}

bool RegText::erase_value(const KeyPath& path, std::string_view name) {
    Key* key = find_key(path);
    if (key == nullptr) {
        return false;
    }
    // Every value of that name is removed; the key itself stays even when left empty.
    return std::erase_if(key->values,
                         [&](const Value& value) { return equal_nocase(value.name, name); }) > 0;
}

std::vector<std::string> RegText::format_string(std::string_view name,
                                                std::string_view data) const {
    const std::string prefix = (name.empty() ? std::string("@") : quoted(name)) + "=";
    // A value with control bytes goes out as hex bytes, so it stays on its line.
    if (!has_control_bytes(data)) {
        return {prefix + quoted(data)};
    }
    // With REGEDIT4 the data x TAB y becomes 78,09,79,00. With version 5 each byte goes through
    // utf16_of_1252 to a unit, then a zero unit is added and all are written as little-endian
    // bytes: x becomes 78,00,00,00.
    std::string bytes;
    if (format_ == Format::Regedit4) {
        bytes = std::string(data) + '\0';
    } else {
        std::u16string units;
        for (const char c : data) {
            units.push_back(utf16_of_1252(c));
        }
        units.push_back(u'\0');
        bytes = utf16le_bytes(units);
    }

    constexpr std::string_view kDigits = "0123456789abcdef";
    std::vector<std::string> lines;
    std::string line = prefix + "hex(1):";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        line += kDigits[byte >> 4];
        line += kDigits[byte & 0x0F];
        if (i + 1 < bytes.size()) {
            line += ',';
            // A line is cut only after a comma once it is longer than kHexLineWidth, ending in a
            // backslash that read_value joins again; the next line starts with kHexIndent and the
            // last line ends on a byte.
            if (line.size() > kHexLineWidth) {
                line += '\\';
                lines.push_back(std::move(line));
                line = std::string(kHexIndent);
            }
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

std::string RegText::text() const {
    // The header and one blank line open the text, and each key is followed by a blank line.
    // Comment lines and damaged lines of the read text are not written back. With no keys the text
    // is just the header line and an empty line.
    std::string out(format_ == Format::Regedit4 ? kRegedit4Header : kVersion5Header);
    out += eol_;
    out += eol_;
    for (const Key& key : keys_) {
        out += "[" + key.header + "]" + eol_;
        for (const Value& value : key.values) {
            for (const auto& line : value.lines) {
                out += line;
                out += eol_;
            }
        }
        out += eol_;
    }
    return out;
}

}  // namespace vorlund::platform
