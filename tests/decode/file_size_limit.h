#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <functional>

namespace vorlund::decode {

// Runs `body` in a forked child and waits for it: true when the child came
// to the end of `body`. The child ignores SIGXFSZ, so that a write past a
// limit set by limit_file_size fails with EFBIG, part-way through if it
// crosses the limit, the way a full disk makes it fail. The child ends
// without running any destructor or exit handler of the test; `body` must
// not use the test's assertions (they would not reach the parent): the
// parent looks at the files the child left.
inline bool in_child(const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        body();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// In the child: files may grow to `bytes` at most (the soft limit, so it can
// be lifted again).
inline void limit_file_size(rlim_t bytes) {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

inline void lift_file_size_limit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

}  // namespace vorlund::decode
