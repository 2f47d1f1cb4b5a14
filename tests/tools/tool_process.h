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
#include <variant>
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

// Where a child's standard output goes: a file (created anew) or a
// descriptor of this process (a pipe's write end).
using OutputTarget = std::variant<std::filesystem::path, int>;

// Starts `program` with `args` after its own name: standard input from
// /dev/null, standard output to `out`, standard error into the file `err`, in
// `work_dir` when one is given, with the environment `env`. The process id,
// or -1 when it could not be started.
inline pid_t spawn_program(const std::filesystem::path& program,
                           const std::vector<std::string>& args, const OutputTarget& out,
                           const std::filesystem::path& err,
                           const std::filesystem::path& work_dir = {}, char* const* env = environ) {
    const std::string path = program.string();
    std::vector<std::string> storage = {path};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : storage) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (const auto* file = std::get_if<std::filesystem::path>(&out)) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, file->c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        posix_spawn_file_actions_adddup2(&actions, std::get<int>(out), STDOUT_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!work_dir.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, work_dir.c_str());
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), env) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Runs vorlund-trace with `args` in the working directory `work_dir`; its
// standard output and error are caught in files under `capture_dir`.
inline ToolRun run_vorlund_trace(const std::vector<std::string>& args,
                                 const std::filesystem::path& work_dir,
                                 const std::filesystem::path& capture_dir) {
    const std::filesystem::path out_file = capture_dir / "stdout";
    const std::filesystem::path err_file = capture_dir / "stderr";
    const pid_t pid = spawn_program(vorlund_trace_program(), args, out_file, err_file, work_dir);
    ToolRun run;
    if (pid < 0) {
        run.err = "cannot start " + vorlund_trace_program().string();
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
