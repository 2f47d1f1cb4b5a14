/*
 * Tests how Locations places the windows directory, the two registry files, the runtime directory
 * and the temp directory. Everything can sit under one root, or be taken from the XDG variables,
 * HOME and TMPDIR. ScopedEnvironment changes variables for a single test and puts the old values
 * back in its destructor. A root in effect wins over the per-user variables. Without one, empty or
 * relative variables count as unset.
 */
#include "platform/locations.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::platform {
namespace {

namespace fs = std::filesystem;

// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment {
  public:
    // Restoring in reverse order means a variable set twice ends up with the value it had before
    // the first set.
    ~ScopedEnvironment() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    // The old value is saved before any change, so the destructor can restore it; a nullopt value
    // unsets the variable.
    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

  private:
    // Each entry is a variable name with its value from before the change, or nullopt if it was
    // unset then.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(Locations, UnderRootLaysOutTheMachine) {
    const Locations l = Locations::under_root("/srv/machine");
    EXPECT_EQ(l.windows_dir, fs::path("/srv/machine/windows"));
    EXPECT_EQ(l.user_registry, fs::path("/srv/machine/registry/HKEY_CURRENT_USER.reg"));
    EXPECT_EQ(l.machine_registry, fs::path("/srv/machine/registry/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(l.runtime_dir, fs::path("/srv/machine/run"));
    EXPECT_EQ(l.temp_dir, fs::path("/srv/machine/tmp"));
}

TEST(Locations, TheEnvironmentsRootWins) {
    testing::PrivateMachine machine;
    ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", (machine.root() / "config").string());
    env.set("XDG_RUNTIME_DIR", (machine.root() / "xdg-run").string());
    env.set("TMPDIR", (machine.root() / "xdg-tmp").string());

    // The XDG variables and TMPDIR point elsewhere, yet the layout equals
    // under_root(machine.root()), so the root in effect for the private machine takes precedence.
    const Locations l = Locations::from_environment();
    const Locations expected = Locations::under_root(machine.root());
    EXPECT_EQ(l.windows_dir, expected.windows_dir);
    EXPECT_EQ(l.user_registry, expected.user_registry);
    EXPECT_EQ(l.machine_registry, expected.machine_registry);
    EXPECT_EQ(l.runtime_dir, expected.runtime_dir);
    EXPECT_EQ(l.temp_dir, expected.temp_dir);
    EXPECT_EQ(machine.machine().locations.windows_dir, expected.windows_dir);
}

// Without a root the user's places are used. Only the paths are computed
// here; nothing is read or written there.
TEST(Locations, WithoutARootTheUsersDirectories) {
    testing::PrivateMachine machine;
    const fs::path fake = machine.root() / "user";
    ScopedEnvironment env;
    // Unsetting the root makes from_environment fall back to the per-user variables.
    env.set("VORLUND_PLATFORM_ROOT", std::nullopt);
    env.set("XDG_CONFIG_HOME", (fake / "config").string());
    env.set("XDG_RUNTIME_DIR", (fake / "run").string());
    env.set("TMPDIR", (fake / "tmp").string());

    const Locations l = Locations::from_environment();
    EXPECT_EQ(l.windows_dir, fake / "config" / "brennick");
    EXPECT_EQ(l.user_registry, fake / "config" / "brennick" / "HKEY_CURRENT_USER.reg");
    // The machine registry stays at a fixed system path whatever the variables say.
    EXPECT_EQ(l.machine_registry, fs::path("/etc/brennick/HKEY_LOCAL_MACHINE.reg"));
    EXPECT_EQ(l.runtime_dir, fake / "run" / "brennick");
    // temp_dir is TMPDIR itself, while the runtime directory gets a "brennick" subdirectory.
    EXPECT_EQ(l.temp_dir, fake / "tmp");
}

TEST(Locations, EmptyOrRelativeVariablesCountAsUnset) {
    testing::PrivateMachine machine;
    const fs::path home = machine.root() / "home";
    ScopedEnvironment env;
    // The empty root and runtime directory count as unset, and the relative XDG_CONFIG_HOME is
    // ignored in favour of HOME/.config. With no usable runtime directory and no TMPDIR, the paths
    // fall back to /tmp.
    env.set("VORLUND_PLATFORM_ROOT", "");
    env.set("HOME", home.string());
    env.set("XDG_CONFIG_HOME", "relative/config");
    env.set("XDG_RUNTIME_DIR", "");
    env.set("TMPDIR", std::nullopt);

    const Locations l = Locations::from_environment();
    EXPECT_EQ(l.windows_dir, home / ".config" / "brennick");
    EXPECT_EQ(l.user_registry, home / ".config" / "brennick" / "HKEY_CURRENT_USER.reg");
    // The fallback runtime directory carries the real user id in its name.
    EXPECT_EQ(l.runtime_dir, fs::path("/tmp") / ("brennick-" + std::to_string(getuid())));
    EXPECT_EQ(l.temp_dir, fs::path("/tmp"));

    // An empty XDG_CONFIG_HOME also falls back to HOME/.config.
    env.set("XDG_CONFIG_HOME", "");
    EXPECT_EQ(Locations::from_environment().windows_dir, home / ".config" / "brennick");
}

}  // namespace
}  // namespace vorlund::platform
