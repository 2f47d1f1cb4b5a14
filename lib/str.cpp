#include "lib/str.h"

#include <cstddef>

namespace vorlund::lib {
namespace {

// Upper case in the ANSI code page 1252, umlauts and accented letters too.
unsigned char upper_1252(unsigned char c) {
    if (c >= 'a' && c <= 'z') {
        return static_cast<unsigned char>(c - 0x20);
    }
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) {
        return static_cast<unsigned char>(c - 0x20);
    }
    switch (c) {
        case 0x9A: return 0x8A;  // s caron
        case 0x9C: return 0x8C;  // oe
        case 0x9E: return 0x8E;  // z caron
        case 0xFF: return 0x9F;  // y diaeresis
        default: return c;
    }
}

bool match_from(std::string_view text, std::size_t t, std::string_view pattern, std::size_t p) {
    while (p < pattern.size()) {
        if (pattern[p] == '*') {
            // Runs of '*' are one '*'; then try the rest at every position.
            while (p < pattern.size() && pattern[p] == '*') {
                ++p;
            }
            if (p == pattern.size()) {
                return true;
            }
            for (std::size_t k = t; k <= text.size(); ++k) {
                if (match_from(text, k, pattern, p)) {
                    return true;
                }
            }
            return false;
        }
        if (t == text.size()) {
            return false;
        }
        if (pattern[p] != '?' && upper_1252(static_cast<unsigned char>(pattern[p])) !=
                                     upper_1252(static_cast<unsigned char>(text[t]))) {
            return false;
        }
        ++p;
        ++t;
    }
    return t == text.size();
}

}  // namespace

bool STR_WildcardMatch(std::string_view text, std::string_view pattern) {
    return match_from(text, 0, pattern, 0);
}

}  // namespace vorlund::lib
