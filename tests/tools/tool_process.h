#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

namespace vorlund::testing {

// The vorlund-trace program built beside this test program: the tests live in
// <build>/tests, the tool in <build>/tools.
inline std::filesystem::path vorlund_trace_program() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "tools" / "vorlund-trace";
}

// The source tree (for the sample files), as the test runner names it; empty
// when it does not.
inline std::filesystem::path source_dir() {
    const char* dir = std::getenv("VORLUND_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

inline std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ToolRun {
    // The exit status, or -1 when the program did not exit normally.
    int status = -1;
    std::string out;
    std::string err;
};

// Runs vorlund-trace with `args` in the working directory `work_dir`; its
// standard output and error are caught in files under `capture_dir`.
inline ToolRun run_vorlund_trace(const std::vector<std::string>& args,
                                 const std::filesystem::path& work_dir,
                                 const std::filesystem::path& capture_dir) {
    const std::string program = vorlund_trace_program().string();
    const std::string out_file = (capture_dir / "stdout").string();
    const std::string err_file = (capture_dir / "stderr").string();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);

    ToolRun run;
    if (spawned != 0) {
        run.err = "cannot start " + program;
        return run;
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        run.status = WEXITSTATUS(wait_status);
    }
    run.out = file_text(out_file);
    run.err = file_text(err_file);
    return run;
}

}  // namespace vorlund::testing
