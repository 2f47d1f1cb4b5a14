#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace vorlund::lib {

// Paths hold at most this many characters; a longer one names no file.
inline constexpr std::size_t kMaxPathLength = 259;

// directory + '/' + name; no second '/' when the directory already ends with
// one. An empty directory means the current one ("./name"), so the name is
// never taken for a file of the Windows directory.
std::string join_path(std::string_view directory, std::string_view name);

// The part of the path behind the last separator; the whole path when there
// is none.
std::string_view LIB_Filename(std::string_view path, char separator);

// Every byte above 31 becomes itself XOR 0x1A; bytes 0 to 31 stay. Its own
// inverse (the copy's scrambling option).
void LIB_xor(std::span<char> buffer);

}  // namespace vorlund::lib
