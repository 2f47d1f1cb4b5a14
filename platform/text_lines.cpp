/*
 * Splits file bytes into lines that keep their own line ends, and offers the byte tests the
 * profile and registry readers share. Case-insensitive comparison goes through upper_1252, so
 * names follow code page 1252 rules.
 */
#include "platform/text_lines.h"

#include <algorithm>

#include "platform/text_encoding.h"

namespace vorlund::platform {
namespace {

constexpr unsigned char kTab = 0x09;
constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstPrintable = 0x20;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::vector<TextLine> split_lines(std::string_view bytes) {
    std::vector<TextLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            // A last line with no line end gets an empty eol; an empty input gives no lines, and a
            // file ending in a line end gives no empty last line.
            lines.push_back({std::string(bytes.substr(start)), ""});
            break;
        }
        std::size_t eol_length = 1;
        // Only CR directly followed by LF counts as one end: "a\r\n\nb" gives "a" with "\r\n", ""
        // with "\n", then "b" with "".
        if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            eol_length = 2;
        }
        lines.push_back({std::string(bytes.substr(start, end - start)),
                         std::string(bytes.substr(end, eol_length))});
        start = end + eol_length;
    }
    return lines;
}

std::string first_line_end(const std::vector<TextLine>& lines) {
    // A one-line file whose line has no end falls back to CR LF.
    if (!lines.empty() && !lines.front().eol.empty()) {
        return lines.front().eol;
    }
    return "\r\n";
}

bool strip_utf8_bom(std::string_view& bytes) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    // substr on an input shorter than three bytes just compares fewer bytes, so it cannot match.
    if (bytes.substr(0, kBom.size()) == kBom) {
        bytes.remove_prefix(kBom.size());
        return true;
    }
    return false;
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

bool equal_nocase(std::string_view a, std::string_view b) {
    // upper_1252 maps one byte to one byte, so texts of different lengths can never be equal and
    // are rejected before any byte is compared.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return upper_1252(x) == upper_1252(y);
           });
}

bool has_binary_bytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        // TAB is allowed here, unlike in has_control_bytes below.
        return (c < kFirstPrintable && c != kTab) || c == kDelete;
    });
}

bool has_control_bytes(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c < kFirstPrintable || c == kDelete;
    });
}

bool looks_like_damaged_header(std::string_view text) {
    std::string readable;
    for (char c : text) {
        // Binary bytes are dropped, and the trimmed rest is tested: "[Soft\x01ware" becomes
        // "[Software", which starts with '[' and counts as a header.
        if (!has_binary_bytes(std::string_view(&c, 1))) {
            readable += c;
        }
    }
    const std::string_view trimmed = trim_blanks(readable);
    return !trimmed.empty() && (trimmed.front() == '[' || trimmed.back() == ']');
}

}  // namespace vorlund::platform
