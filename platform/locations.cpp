/*
 * Works out where the platform services keep their files: either below one root directory or from
 * HOME and the XDG variables.
 */
#include "platform/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <string>

#include "platform/environment.h"

namespace vorlund::platform {
namespace {

std::filesystem::path home_directory() {
    // HOME first, then the password database entry for the real uid, then "/" as a last resort.
    if (auto home = environment_variable("HOME"); !home.empty()) {
        return home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) {
        return entry->pw_dir;
    }
    return "/";
}

}  // namespace

Locations Locations::under_root(const std::filesystem::path& root) {
    Locations l;
    l.windows_dir = root / "windows";
    l.user_registry = root / "registry" / "HKEY_CURRENT_USER.reg";
    l.machine_registry = root / "registry" / "HKEY_LOCAL_MACHINE.reg";
    l.runtime_dir = root / "run";
    l.temp_dir = root / "tmp";
    return l;
}

Locations Locations::from_environment() {
    if (auto root = environment_variable("VORLUND_PLATFORM_ROOT"); !root.empty()) {
        return under_root(root);
    }
    // A relative XDG_CONFIG_HOME counts as unset.
    std::filesystem::path config = absolute_directory_variable("XDG_CONFIG_HOME");
    if (config.empty()) {
        config = home_directory() / ".config";
    }
    Locations l;
    l.windows_dir = config / "brennick";
    l.user_registry = config / "brennick" / "HKEY_CURRENT_USER.reg";
    // The machine's hive stays at a fixed place under /etc, whatever the user's variables say.
    l.machine_registry = "/etc/brennick/HKEY_LOCAL_MACHINE.reg";
    std::filesystem::path runtime = absolute_directory_variable("XDG_RUNTIME_DIR");
    // Without an absolute XDG_RUNTIME_DIR, each user gets a directory in /tmp named by uid, ending
    // in "-1000" for uid 1000.
    l.runtime_dir = runtime.empty()
                        ? std::filesystem::path("/tmp") / ("brennick-" + std::to_string(getuid()))
                        : runtime / "brennick";
    std::filesystem::path tmp = environment_variable("TMPDIR");
    // Unlike the XDG variables, TMPDIR is taken as set, even when it is relative.
    l.temp_dir = tmp.empty() ? std::filesystem::path("/tmp") : tmp;
    return l;
}

}  // namespace vorlund::platform
