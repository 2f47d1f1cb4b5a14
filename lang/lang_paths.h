#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vorlund::lang {

// The registry key (below Software\Brennick) of the values the product
// family's programs share: Language (user hive) and LanguagePath_<product>
// (machine hive).
inline constexpr std::string_view kSharedRegistryKey = "Brennick";

// The language directory of a product: the machine's registry value
// "LanguagePath_" + product when it exists, else the path given; at most 259
// characters (cut).
std::string LS_RedirectPath(const platform::Machine& machine, std::string_view path,
                            std::string_view product);

}  // namespace vorlund::lang
