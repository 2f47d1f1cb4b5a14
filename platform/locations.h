#pragma once

#include <filesystem>

namespace vorlund::platform {

// Where the stand-ins for the Windows services keep their files.
//
// With VORLUND_PLATFORM_ROOT set, everything lies below that directory, so a
// test (or a demonstration) runs on a private, empty machine:
//   ROOT/windows/                       the Windows directory (BRENNICK.INI, WIN.INI, ...)
//   ROOT/registry/HKEY_CURRENT_USER.reg  the user's hive
//   ROOT/registry/HKEY_LOCAL_MACHINE.reg the machine's hive
//   ROOT/run/                            the runtime directory (mailslots, window bus)
//   ROOT/tmp/                            the temporary directory
// Without it: $XDG_CONFIG_HOME/brennick/ (default ~/.config/brennick/) for
// the Windows directory and the user's hive, /etc/brennick/ for the machine's
// hive, $XDG_RUNTIME_DIR/brennick/ for the runtime directory and $TMPDIR (or
// /tmp) for temporary files.
struct Locations {
    std::filesystem::path windows_dir;
    std::filesystem::path user_registry;
    std::filesystem::path machine_registry;
    std::filesystem::path runtime_dir;
    std::filesystem::path temp_dir;

    static Locations under_root(const std::filesystem::path& root);
    static Locations from_environment();
};

}  // namespace vorlund::platform
