#pragma once

#include <string>

namespace vorlund::platform {

// The machine's name (gethostname, cut at the first dot, upper case as
// Windows reports it), at most 15 characters like a NetBIOS computer name.
std::string computer_name();

// The login name of the user running the program (the password entry of the
// real user id; $USER when there is none).
std::string user_name();

// True when the program runs in a remote session (an SSH login).
bool is_remote_session();

}  // namespace vorlund::platform
