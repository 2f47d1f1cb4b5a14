#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vorlund::lang {

// Paths of the language module hold at most 259 characters.
inline constexpr std::size_t kMaxPath = 259;

// The registry key (below Software\Brennick) of the values the product
// family's programs share: Language (user hive) and LanguagePath_<product>
// (machine hive).
inline constexpr std::string_view kSharedRegistryKey = "Brennick";

// directory + '/' + name; no second '/' when the directory already ends with
// one. An empty directory means the current one ("./name"), so the name is
// never taken for a file of the Windows directory.
std::string join_path(std::string_view directory, std::string_view name);

// The language directory of a product: the machine's registry value
// "LanguagePath_" + product when it exists, else the path given; at most 259
// characters (cut).
std::string LS_RedirectPath(const platform::Machine& machine, std::string_view path,
                            std::string_view product);

}  // namespace vorlund::lang
