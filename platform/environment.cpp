/*
 * Environment look-ups in which an unset variable reads as an empty string and a directory
 * variable counts only when absolute; split lists are views into the caller's string, which must
 * outlive them.
 */
#include "platform/environment.h"

#include <cstdlib>

namespace vorlund::platform {

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::filesystem::path absolute_directory_variable(const char* name) {
    std::filesystem::path value = environment_variable(name);
    return value.is_absolute() ? value : std::filesystem::path();
}

std::vector<std::string_view> split_search_list(std::string_view list) {
    std::vector<std::string_view> entries;
    while (!list.empty()) {
        const auto colon = list.find(':');
        // A colon at position 0 marks an empty entry, which is skipped, so "a::b:" gives "a" and
        // "b"; npos is never 0, so a last entry with no colon is kept.
        if (colon != 0) {
            entries.push_back(list.substr(0, colon));
        }
        if (colon == std::string_view::npos) {
            break;
        }
        list.remove_prefix(colon + 1);
    }
    return entries;
}

}  // namespace vorlund::platform
