#include "platform/process.h"

#include "platform/environment.h"
#include "platform/file_descriptor.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>
#include <utility>

extern char** environ;

namespace vorlund::platform {
namespace {

struct Pipe {
    FileDescriptor read_end;
    FileDescriptor write_end;
};

// Both ends close on exec, so a started program inherits neither.
std::optional<Pipe> make_pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

// The argument vector as exec wants it; points into argv, which must outlive it.
std::vector<char*> exec_arguments(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));
    }
    args.push_back(nullptr);
    return args;
}

int wait_for_exit(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return status;
}

// Reads up to size bytes; fewer only at the end of the stream.
std::size_t read_fully(int fd, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A started program should not inherit the caller's blocked or ignored
// signals (a GUI program that ignores SIGPIPE would pass that on). Only
// async-signal-safe calls: this runs between fork and exec.
void reset_signals_after_fork() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP) {
            sigaction(signal, &standard, nullptr);
        }
    }
}

// Sends errno through the report pipe and ends the forked process.
[[noreturn]] void report_and_exit(int fd, int error) {
    ssize_t ignored = ::write(fd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup {
  public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

constexpr std::size_t kMaximumHelperOutput = 64 * 1024;

// Runs a helper program without a shell, with its standard output in a pipe,
// standard input and error on /dev/null, in a process group of its own. What
// it wrote, when it ended with status 0 within the limit; otherwise the group
// is killed, the helper reaped, and nothing returned.
std::optional<std::string> run_helper(const std::vector<std::string>& argv,
                                      std::chrono::milliseconds limit) {
    auto pipe = make_pipe();
    if (!pipe) {
        return std::nullopt;
    }
    SpawnSetup setup;
    ::posix_spawn_file_actions_adddup2(&setup.actions, pipe->write_end.get(), STDOUT_FILENO);
    ::posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    ::posix_spawnattr_setflags(
        &setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    ::posix_spawnattr_setpgroup(&setup.attributes, 0);
    ::posix_spawnattr_setsigmask(&setup.attributes, &none);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &all);

    auto args = exec_arguments(argv);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ) !=
        0) {
        return std::nullopt;
    }
    pipe->write_end.reset();

    std::string output;
    bool finished = false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd watch{pipe->read_end.get(), POLLIN, 0};
        const int ready = ::poll(&watch, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            break;
        }
        char buffer[4096];
        const ssize_t n = ::read(pipe->read_end.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            finished = n == 0;
            break;
        }
        if (output.size() < kMaximumHelperOutput) {
            output.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // A helper that closed its output may still be running: it gets what is
    // left of the time limit to end.
    int status = 0;
    pid_t ended = 0;
    while (finished) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended < 0 && errno == EINTR) {
            continue;
        }
        if (ended != 0) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            finished = false;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!finished) {
        // The whole group: xdg-mime is a script whose own helpers would
        // otherwise live on.
        ::kill(-pid, SIGKILL);
        wait_for_exit(pid);
        return std::nullopt;
    }
    if (ended < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return output;
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// The first line of a helper's answer, without surrounding blanks.
std::optional<std::string> first_line(const std::optional<std::string>& output) {
    if (!output) {
        return std::nullopt;
    }
    std::string_view text = *output;
    text = text.substr(0, text.find('\n'));
    text = trim(text);
    if (text.empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

// The applications folders of the XDG data directories, most important first.
std::vector<std::filesystem::path> application_directories() {
    std::vector<std::filesystem::path> dirs;
    std::filesystem::path data_home = absolute_directory_variable("XDG_DATA_HOME");
    if (data_home.empty()) {
        if (const auto home = environment_variable("HOME"); !home.empty()) {
            data_home = std::filesystem::path(home) / ".local" / "share";
        }
    }
    if (!data_home.empty()) {
        dirs.push_back(data_home / "applications");
    }
    std::string data_dirs = environment_variable("XDG_DATA_DIRS");
    if (data_dirs.empty()) {
        data_dirs = "/usr/local/share:/usr/share";
    }
    for (const auto entry : split_search_list(data_dirs)) {
        const std::filesystem::path dir(entry);
        if (dir.is_absolute()) {
            dirs.push_back(dir / "applications");
        }
    }
    return dirs;
}

std::optional<std::filesystem::path> find_desktop_file(const std::string& id) {
    for (const auto& dir : application_directories()) {
        std::error_code ec;
        const auto candidate = dir / id;
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return std::nullopt;
}

// The Exec value of the [Desktop Entry] group, as written in the file.
std::optional<std::string> exec_value(const std::filesystem::path& desktop_file) {
    std::ifstream in(desktop_file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    bool in_entry = false;
    std::string line;
    while (std::getline(in, line)) {
        const std::string_view text = trim(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            in_entry = text == "[Desktop Entry]";
            continue;
        }
        const auto equals = text.find('=');
        if (in_entry && equals != std::string_view::npos &&
            trim(text.substr(0, equals)) == "Exec") {
            return std::string(trim(text.substr(equals + 1)));
        }
    }
    return std::nullopt;
}

// The escapes of a desktop-entry string value (\s \n \t \r \\); any other
// backslash stays for the quoting rules of the command line.
std::string unescape_desktop_string(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            switch (value[i + 1]) {
                case 's':
                    out += ' ';
                    ++i;
                    continue;
                case 'n':
                    out += '\n';
                    ++i;
                    continue;
                case 't':
                    out += '\t';
                    ++i;
                    continue;
                case 'r':
                    out += '\r';
                    ++i;
                    continue;
                case '\\':
                    out += '\\';
                    ++i;
                    continue;
                default:
                    break;
            }
        }
        out += value[i];
    }
    return out;
}

// Field codes stand for the files or URLs to open, the icon, the name, the
// desktop file; the caller adds the file itself, so every code goes ("%%" is a
// literal percent sign). A word that was nothing but codes goes with them.
std::vector<std::string> without_field_codes(const std::vector<std::string>& words) {
    constexpr std::string_view kFieldCodes = "fFuUdDnNickvm";
    std::vector<std::string> out;
    for (const auto& word : words) {
        std::string kept;
        bool dropped_code = false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (word[i] == '%' && i + 1 < word.size()) {
                if (word[i + 1] == '%') {
                    kept += '%';
                    ++i;
                    continue;
                }
                if (kFieldCodes.find(word[i + 1]) != std::string_view::npos) {
                    dropped_code = true;
                    ++i;
                    continue;
                }
            }
            kept += word[i];
        }
        if (!(dropped_code && kept.empty())) {
            out.push_back(std::move(kept));
        }
    }
    return out;
}

bool is_executable_file(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::filesystem::path> find_program(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        if (is_executable_file(name)) {
            return std::filesystem::path(name);
        }
        return std::nullopt;
    }
    std::string search_path = environment_variable("PATH");
    if (search_path.empty()) {
        search_path = "/usr/local/bin:/usr/bin:/bin";
    }
    for (const auto dir : split_search_list(search_path)) {
        auto candidate = std::filesystem::path(dir) / name;
        if (is_executable_file(candidate)) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool SystemLauncher::start(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty()) {
        return false;
    }
    // execv, not execvp: execvp runs a file that is no program (a text file
    // with an executable bit, on a FAT stick say) through /bin/sh.
    const auto program = find_program(argv.front());
    if (!program) {
        return false;
    }
    auto pipe = make_pipe();
    if (!pipe) {
        return false;
    }
    auto args = exec_arguments(argv);
    const int report_fd = pipe->write_end.get();

    // Fork twice: the program runs as a grandchild in a session of its own,
    // adopted by init when the middle process ends at once, so it is never
    // left behind as a zombie of ours. The report pipe closes on a successful
    // exec and carries errno when exec (or the second fork) fails.
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        ::close(pipe->read_end.get());
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            report_and_exit(report_fd, errno);
        }
        if (grandchild > 0) {
            ::_exit(0);
        }
        reset_signals_after_fork();
        ::execv(program->c_str(), args.data());
        report_and_exit(report_fd, errno);
    }
    pipe->write_end.reset();
    wait_for_exit(child);
    int error = 0;
    return read_fully(pipe->read_end.get(), &error, sizeof error) == 0;
}

std::optional<std::vector<std::string>> SystemLauncher::associated_program(
    const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return std::nullopt;
    }
    const auto absolute = std::filesystem::absolute(file, ec);
    if (ec) {
        return std::nullopt;
    }
    const auto mime_type =
        first_line(run_helper({"xdg-mime", "query", "filetype", absolute.string()}, query_limit_));
    if (!mime_type || mime_type->find('/') == std::string::npos) {
        return std::nullopt;
    }
    auto desktop_id =
        first_line(run_helper({"xdg-mime", "query", "default", *mime_type}, query_limit_));
    if (!desktop_id) {
        return std::nullopt;
    }
    // Some versions list several applications, separated by ';'.
    desktop_id = desktop_id->substr(0, desktop_id->find(';'));
    if (desktop_id->find('/') != std::string::npos || !desktop_id->ends_with(".desktop")) {
        return std::nullopt;
    }
    const auto desktop_file = find_desktop_file(*desktop_id);
    if (!desktop_file) {
        return std::nullopt;
    }
    const auto exec = exec_value(*desktop_file);
    if (!exec) {
        return std::nullopt;
    }
    auto program = without_field_codes(split_command_line(unescape_desktop_string(*exec)));
    if (program.empty() || program.front().empty()) {
        return std::nullopt;
    }
    return program;
}

std::vector<std::string> split_command_line(const std::string& line) {
    // Inside double quotes a backslash escapes only these, as in the shell.
    constexpr std::string_view kEscapableInDoubleQuotes = "$`\"\\\n";
    enum class Quote { None, Single, Double };

    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    Quote quote = Quote::None;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        const bool has_next = i + 1 < line.size();
        switch (quote) {
            case Quote::Single:
                if (c == '\'') {
                    quote = Quote::None;
                } else {
                    word += c;
                }
                break;
            case Quote::Double:
                if (c == '"') {
                    quote = Quote::None;
                } else if (c == '\\' && has_next &&
                           kEscapableInDoubleQuotes.find(line[i + 1]) != std::string_view::npos) {
                    if (line[i + 1] != '\n') {
                        word += line[i + 1];
                    }
                    ++i;
                } else {
                    word += c;
                }
                break;
            case Quote::None:
                if (c == ' ' || c == '\t' || c == '\n') {
                    if (in_word) {
                        words.push_back(std::move(word));
                        word.clear();
                        in_word = false;
                    }
                } else if (c == '\\' && has_next && line[i + 1] == '\n') {
                    ++i;  // a line continuation: nothing
                } else {
                    in_word = true;
                    if (c == '\'') {
                        quote = Quote::Single;
                    } else if (c == '"') {
                        quote = Quote::Double;
                    } else if (c == '\\' && has_next) {
                        word += line[++i];
                    } else {
                        word += c;  // also a backslash at the very end
                    }
                }
                break;
        }
    }
    if (in_word) {
        words.push_back(std::move(word));
    }
    return words;
}

}  // namespace vorlund::platform
