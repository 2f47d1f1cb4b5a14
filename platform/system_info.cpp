/*
 * Reports the host name, the login name and whether the program runs over SSH, each from the
 * system or the environment at the time of the call.
 */
#include "platform/system_info.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace vorlund::platform {

std::string computer_name() {
    char buffer[256] = {};
    // Passing one byte less than the buffer keeps its zeroed last byte, so the text stays
    // terminated even when the name fills the buffer.
    if (gethostname(buffer, sizeof buffer - 1) != 0) {
        return {};
    }
    std::string name(buffer);
    // find gives npos when there is no dot, and substr then keeps the whole name: "build01.lan"
    // becomes "build01", then "BUILD01".
    name = name.substr(0, name.find('.'));
    name = name.substr(0, 15);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return name;
}

std::string user_name() {
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_name) {
        return entry->pw_name;
    }
    const char* user = std::getenv("USER");
    return user ? user : "";
}

bool is_remote_session() {
    for (const char* name : {"SSH_CONNECTION", "SSH_CLIENT", "SSH_TTY"}) {
        const char* value = std::getenv(name);
        // A variable that is set but empty does not count.
        if (value && *value) {
            return true;
        }
    }
    return false;
}

}  // namespace vorlund::platform
