#include "lib/str.h"

#include <algorithm>
#include <utility>

namespace vorlund::lib {
namespace {

bool same_ignoring_case(char a, char b) {
    return upper_1252(a) == upper_1252(b);
}

int sign_of_unsigned_difference(char a, char b) {
    const auto ua = static_cast<unsigned char>(a);
    const auto ub = static_cast<unsigned char>(b);
    return ua < ub ? -1 : (ua > ub ? 1 : 0);
}

constexpr char kBlank = ' ';
constexpr char kListSeparator = ',';

}  // namespace

std::string upper_1252(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        c = upper_1252(c);
    }
    return upper;
}

std::optional<std::size_t> STR_str(std::string_view text, std::string_view part) {
    // Folding character by character needs no upper-case copies, so there is
    // nothing to allocate and nothing that can fail.
    const auto found =
        std::search(text.begin(), text.end(), part.begin(), part.end(), same_ignoring_case);
    if (found == text.end() && !part.empty()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - text.begin());
}

int STR_cmp(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (const int order = sign_of_unsigned_difference(upper_1252(a[i]), upper_1252(b[i]));
            order != 0) {
            return order;
        }
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

int STR_ncmp(std::string_view a, std::string_view b, std::size_t n) {
    return STR_cmp(a.substr(0, n), b.substr(0, n));
}

std::string STR_ncpy(std::string_view source, std::size_t n) {
    return std::string(source.substr(0, n));
}

int STR_wildcmp(std::string_view text, std::string_view pattern) {
    if (text.size() != pattern.size()) {
        return -1;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != text[i]) {
            return -1;
        }
    }
    return 0;
}

bool STR_WildcardMatch(std::string_view text, std::string_view pattern) {
    // Matches from left to right and, on a mismatch, lets the most recent '*'
    // swallow one more character. An earlier '*' never needs to be revisited
    // (anything it could absorb the later one can absorb too), so this takes
    // at most text x pattern steps where plain recursion takes exponential time.
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t star = std::string_view::npos;  // pattern position after the last '*'
    std::size_t star_text = 0;                  // text position that '*' stretches to
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = ++p;
            star_text = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || same_ignoring_case(pattern[p], text[t]))) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star;
            t = ++star_text;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

void STR_RemoveSpaces(std::string& text, bool list_mode) {
    if (!list_mode) {
        std::erase(text, kBlank);
        return;
    }
    std::string kept;
    kept.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != kBlank) {
            kept.push_back(text[i++]);
            continue;
        }
        const std::size_t run_start = i;
        while (i < text.size() && text[i] == kBlank) {
            ++i;
        }
        const bool at_edge = run_start == 0 || i == text.size();
        const bool beside_comma = (run_start > 0 && text[run_start - 1] == kListSeparator) ||
                                  (i < text.size() && text[i] == kListSeparator);
        if (!at_edge && !beside_comma) {
            kept.append(i - run_start, kBlank);
        }
    }
    text = std::move(kept);
}

bool STR_isUTF8(std::string_view text) {
    bool complete_sequence_seen = false;
    int continuation_bytes_due = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (continuation_bytes_due > 0) {
            if (u < 0x80 || u > 0xBF) {
                return false;
            }
            if (--continuation_bytes_due == 0) {
                complete_sequence_seen = true;
            }
        } else if (u >= 0xC0 && u <= 0xDF) {
            continuation_bytes_due = 1;
        } else if (u >= 0xE0 && u <= 0xEF) {
            continuation_bytes_due = 2;
        } else if (u >= 0xF0 && u <= 0xF7) {
            continuation_bytes_due = 3;
        }
        // ASCII, stray continuation bytes and 0xF8-0xFF outside a sequence
        // change nothing.
    }
    return complete_sequence_seen;
}

}  // namespace vorlund::lib
