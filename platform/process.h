#pragma once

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

class SystemLauncher final : public Launcher {
public:
    bool start(const std::vector<std::string>& argv) override;
    std::optional<std::vector<std::string>> associated_program(
        const std::filesystem::path& file) override;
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

// Splits a command line into arguments the way a shell would for plain words,
// double and single quotes and backslash escapes, without expanding anything.
std::vector<std::string> split_command_line(const std::string& line);

}  // namespace vorlund::platform
