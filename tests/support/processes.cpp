/*
 * Forks one child per job, holds each one at a pipe until all are forked, then reaps them all;
 * each child's exit status carries its job's result.
 */
#include "tests/support/processes.h"

#include <sys/wait.h>
#include <unistd.h>

namespace vorlund::testing {

bool run_at_once(const std::vector<std::function<bool()>>& jobs) {
    int gate[2];
    if (pipe(gate) != 0) {
        return false;
    }
    std::vector<pid_t> children;
    for (const auto& job : jobs) {
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child drops its inherited write end, so read returns 0 only when the parent
            // closes the last copy. _exit then skips the parent's atexit handlers.
            close(gate[1]);
            char c;
            while (read(gate[0], &c, 1) > 0) {
            }
            _exit(job() ? 0 : 1);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]);  // opens the gate
    bool ok = true;
    for (pid_t pid : children) {
        int status = 0;
        // waitpid comes before `ok` in the chain, so every child is reaped even after a failure; a
        // failed fork leaves -1, which fails the check.
        ok = pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
             WEXITSTATUS(status) == 0 && ok;
    }
    return ok;
}

}  // namespace vorlund::testing
