/*
 * Builds the language module's paths: join_path adds a separator only where needed and turns an
 * empty directory into the current one, while LS_RedirectPath lets a machine registry value
 * replace a product's language directory.
 */
#include "shell/lang/lang_paths.h"

#include "lib/lib_registry.h"

namespace vorlund::lang {

std::string join_path(std::string_view directory, std::string_view name) {
    if (directory.empty()) {
        return "./" + std::string(name);
    }
    std::string path(directory);
    if (path.back() != '/') {
        path.push_back('/');
    }
    path.append(name);
    return path;
}

std::string LS_RedirectPath(const platform::Machine& machine, std::string_view path,
                            std::string_view product) {
    const std::string value = "LanguagePath_" + std::string(product);
    std::string result;
    lib::LIB_GetRegistryString(machine, kSharedRegistryKey, value, path, result, kMaxPath + 1,
                               true);
    if (result.size() > kMaxPath) {
        result.resize(kMaxPath);
    }
    return result;
}

}  // namespace vorlund::lang
