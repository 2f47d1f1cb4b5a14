/*
 * Maps a product's language directory through the shared registry key, so one machine-hive value
 * can point every user at another directory.
 */
#include "lang/lang_paths.h"

#include "lib/lib_helpers.h"
#include "lib/lib_registry.h"

namespace vorlund::lang {

std::string LS_RedirectPath(const platform::Machine& machine, std::string_view path,
                            std::string_view product) {
    const std::string value = "LanguagePath_" + std::string(product);
    std::string result;
    lib::LIB_GetRegistryString(machine, kSharedRegistryKey, value, path, result,
                               lib::kMaxPathLength + 1, true);
    // Cut again here so the result never exceeds kMaxPathLength, whatever the registry read
    // returned.
    if (result.size() > lib::kMaxPathLength) {
        result.resize(lib::kMaxPathLength);
    }
    return result;
}

}  // namespace vorlund::lang
