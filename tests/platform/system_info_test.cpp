/*
 * Checks three platform queries: the computer name is non-empty, at most 15 characters, with no
 * dot and no lower-case letter; the user name is non-empty; and is_remote_session() is false with
 * no SSH variable set and true once SSH_CONNECTION alone is set.
 */
#include "platform/system_info.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>

namespace vorlund::platform {
namespace {

TEST(SystemInfo, ComputerNameIsShortUpperCaseWithoutDomain) {
    const std::string name = computer_name();
    ASSERT_FALSE(name.empty());
    EXPECT_LE(name.size(), 15u);
    EXPECT_EQ(name.find('.'), std::string::npos);
    for (unsigned char c : name) {
        EXPECT_FALSE(std::islower(c)) << name;
    }
}

TEST(SystemInfo, UserNameIsKnown) {
    EXPECT_FALSE(user_name().empty());
}

TEST(SystemInfo, RemoteSessionFollowsTheSshEnvironment) {
    // Save and restore what the test environment has.
    std::string saved[3];
    bool had[3] = {};
    const char* names[3] = {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"};
    // All three variables are cleared, not only SSH_CONNECTION, so the first check sees none of
    // them; the saved values are set again afterwards, and EXPECT never cuts the test short before
    // that.
    for (int i = 0; i < 3; ++i) {
        if (const char* v = std::getenv(names[i])) {
            saved[i] = v;
            had[i] = true;
        }
        unsetenv(names[i]);
    }
    EXPECT_FALSE(is_remote_session());
    setenv("SSH_CONNECTION", "127.0.0.1 50000 127.0.0.1 22", 1);
    EXPECT_TRUE(is_remote_session());
    unsetenv("SSH_CONNECTION");
    for (int i = 0; i < 3; ++i) {
        if (had[i]) {
            setenv(names[i], saved[i].c_str(), 1);
        }
    }
}

}  // namespace
}  // namespace vorlund::platform
