#include "decode/dialer_lists.h"

namespace vorlund::decode {

// Checks each comma-separated entry in turn. For "0190,,0900" against "09001234", "0190" fails,
// the empty entry is skipped and "0900" matches.
bool list_matches(std::string_view list, std::string_view number) {
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view entry = list.substr(0, comma);
        if (!entry.empty() && number.starts_with(entry)) {
            return true;
        }
        if (comma == std::string_view::npos) {
            break;
        }
        list.remove_prefix(comma + 1);
    }
    return false;
}

}  // namespace vorlund::decode
