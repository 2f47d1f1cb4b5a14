#pragma once

#include <span>
#include <string_view>

namespace vorlund::lib {

// The part of the path behind the last separator; the whole path when there
// is none.
std::string_view LIB_Filename(std::string_view path, char separator);

// Every byte above 31 becomes itself XOR 0x1A; bytes 0 to 31 stay. Its own
// inverse (the copy's scrambling option).
void LIB_xor(std::span<char> buffer);

}  // namespace vorlund::lib
