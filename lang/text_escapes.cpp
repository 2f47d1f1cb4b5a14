/*
 * Undoes the escapes of language-file texts with one full replace pass per kEscapes entry, taken
 * in table order.
 */
#include "lang/text_escapes.h"

#include <array>

namespace vorlund::lang {
namespace {

struct Escape {
    std::string_view written;
    char meant;
};

constexpr std::array<Escape, 4> kEscapes{{
    {"\\\\", '\\'},
    {"\\t", '\t'},
    {"\\r", '\r'},
    {"\\n", '\n'},
}};

std::string replace_all(const std::string& text, std::string_view from, char to) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t hit = text.find(from, pos);
        if (hit == std::string::npos) {
            out.append(text, pos, std::string::npos);
            return out;
        }
        out.append(text, pos, hit - pos);
        out.push_back(to);
        // Resuming after the match keeps replaced text out of the search: four backslashes become
        // two, not one.
        pos = hit + from.size();
    }
}

}  // namespace

std::string undo_escapes(std::string_view text) {
    std::string result(text);
    for (const auto& escape : kEscapes) {
        // An escape that is not present leaves the text as it is, without a rebuild.
        if (result.find(escape.written) != std::string::npos) {
            result = replace_all(result, escape.written, escape.meant);
        }
    }
    return result;
}

}  // namespace vorlund::lang
