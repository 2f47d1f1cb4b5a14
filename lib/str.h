#pragma once

#include <string_view>

namespace vorlund::lib {

// True if the pattern matches the whole text: '*' any run (also empty), '?'
// exactly one character, other characters equal without regard to case.
bool STR_WildcardMatch(std::string_view text, std::string_view pattern);

}  // namespace vorlund::lib
