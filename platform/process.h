#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vorlund::platform {

// Starting programs and asking the desktop which program opens a file. The
// real one starts programs without a shell and asks xdg-mime; tests use a
// recording one.
class Launcher {
  public:
    virtual ~Launcher() = default;
    // Starts argv[0] (searched on PATH when it has no slash) with the
    // arguments, detached; true when the program was started.
    virtual bool start(const std::vector<std::string>& argv) = 0;
    // The command line (program and fixed arguments, without the file) of the
    // program the desktop associates with the file, or nothing.
    virtual std::optional<std::vector<std::string>> associated_program(
        const std::filesystem::path& file) = 0;
};

// Starts programs detached (in their own session, never left as zombies) and
// asks xdg-mime for the desktop's association, reading the program's command
// from its .desktop file.
class SystemLauncher final : public Launcher {
  public:
    // query_limit bounds each run of xdg-mime, so a desktop helper that hangs
    // cannot freeze the caller.
    explicit SystemLauncher(std::chrono::milliseconds query_limit = std::chrono::seconds(3))
        : query_limit_(query_limit) {}

    bool start(const std::vector<std::string>& argv) override;
    std::optional<std::vector<std::string>> associated_program(
        const std::filesystem::path& file) override;

  private:
    std::chrono::milliseconds query_limit_;
};

class RecordingLauncher final : public Launcher {
  public:
    bool start(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return start_succeeds;
    }
    std::optional<std::vector<std::string>> associated_program(
        const std::filesystem::path& file) override {
        asked.push_back(file);
        return association;
    }

    std::vector<std::vector<std::string>> started;
    std::vector<std::filesystem::path> asked;
    std::optional<std::vector<std::string>> association;
    bool start_succeeds = true;
};

// The executable file a program name stands for: a name with a slash as it
// is, a bare name searched on PATH; nothing when that is no executable
// regular file.
std::optional<std::filesystem::path> find_program(const std::string& name);

// Splits a command line into arguments the way a shell would for plain words,
// double and single quotes and backslash escapes, without expanding anything.
std::vector<std::string> split_command_line(const std::string& line);

}  // namespace vorlund::platform
