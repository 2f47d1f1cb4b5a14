#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorlund::platform {

// The value of an environment variable; empty when it is not set.
std::string environment_variable(const char* name);

// A variable that names a directory by the XDG rules: only an absolute path
// counts, a relative one is ignored as if it were unset (it would name a
// different place after every chdir). Empty when it does not count.
std::filesystem::path absolute_directory_variable(const char* name);

// The entries of a colon-separated list (PATH, XDG_DATA_DIRS), empty entries
// left out.
std::vector<std::string_view> split_search_list(std::string_view list);

}  // namespace vorlund::platform
