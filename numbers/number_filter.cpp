/*
 * Helpers for dialled numbers. A character test decides what a number may hold, and an in-place
 * filter compacts a text to those characters with a write index. A path helper joins a data
 * directory to a file name and turns a trailing backslash into '/'.
 */
#include "numbers/number_filter.h"

#include <algorithm>

namespace vorlund::numbers {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool is_number_character(char c, bool first_position) {
    if (is_digit(c)) {
        return true;
    }
    switch (c) {
        case '*':
        case '#':
        case ';':
        case '!':
        case 'A':
        case 'B':
        case 'C':
        case 'D':
        case 'P':
            return true;
        case '-':
            // A minus after any kept character is dropped: "-12" stays, "1-2" becomes "12".
            return first_position;
        default:
            return false;
    }
}

std::string& NummernFilter(std::string& text) {
    // Characters move left as others are dropped, so "first position" means
    // the first position of the cleaned text.
    std::size_t kept = 0;
    for (const char c : text) {
        if (is_number_character(c, kept == 0)) {
            text[kept++] = c;
        }
    }
    text.resize(kept);
    // A text such as "*#" passes the character test but holds no digit, so it becomes empty.
    if (std::none_of(text.begin(), text.end(), is_digit)) {
        text.clear();
    }
    return text;
}

std::string data_file_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty()) {
        // Only a trailing backslash is replaced, so "C:\data\" becomes "C:\data/"; inner
        // backslashes stay.
        if (path.back() == '\\') {
            path.back() = '/';
        } else if (path.back() != '/') {
            path += '/';
        }
    }
    path += name;
    return path;
}

}  // namespace vorlund::numbers
