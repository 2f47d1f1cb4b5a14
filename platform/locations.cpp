#include "platform/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vorlund::platform {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// The XDG base directories must be absolute; a relative one is ignored as
// if it were unset (it would name a different place after every chdir).
std::filesystem::path xdg_directory(const char* name) {
    std::filesystem::path value = environment(name);
    return value.is_absolute() ? value : std::filesystem::path();
}

std::filesystem::path home_directory() {
    if (auto home = environment("HOME"); !home.empty()) {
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
    if (auto root = environment("VORLUND_PLATFORM_ROOT"); !root.empty()) {
        return under_root(root);
    }
    std::filesystem::path config = xdg_directory("XDG_CONFIG_HOME");
    if (config.empty()) {
        config = home_directory() / ".config";
    }
    Locations l;
    l.windows_dir = config / "brennick";
    l.user_registry = config / "brennick" / "HKEY_CURRENT_USER.reg";
    l.machine_registry = "/etc/brennick/HKEY_LOCAL_MACHINE.reg";
    std::filesystem::path runtime = xdg_directory("XDG_RUNTIME_DIR");
    l.runtime_dir = runtime.empty()
                        ? std::filesystem::path("/tmp") / ("brennick-" + std::to_string(getuid()))
                        : runtime / "brennick";
    std::filesystem::path tmp = environment("TMPDIR");
    l.temp_dir = tmp.empty() ? std::filesystem::path("/tmp") : tmp;
    return l;
}

}  // namespace vorlund::platform
