#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorlund::lib {

// Counts the files (not directories) that path, or path + '/' + name, names;
// wildcards ('*', '?') in the last component match without regard to case.
// When total is given, each file's size (low 32 bits) is added to it. A path
// longer than 259 characters counts as missing (0).
int FILE_Exist(std::string_view path, std::optional<std::string_view> name = std::nullopt,
               std::uint32_t* total = nullptr);

// 0 failure, 1 copied, 2 moved (move_mode 1 or 2 on the same file system).
int FILE_Copy(std::string_view destination, std::string_view source, int move_mode,
              bool keep_times, bool scramble, std::uint32_t* size, bool append);

}  // namespace vorlund::lib
