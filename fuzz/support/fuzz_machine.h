#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/notifier.h"
#include "platform/process.h"

namespace vorlund::fuzz {

// A private, empty machine for one fuzzing process: a fresh directory below
// the temporary directory as VORLUND_PLATFORM_ROOT, a fake clock, recording
// notifier and launcher. Made once per process (the targets keep it in a
// function-local static) and removed when the process ends normally; a
// crash leaves it behind in the temporary directory for a look.
class FuzzMachine {
  public:
    FuzzMachine();
    ~FuzzMachine();
    FuzzMachine(const FuzzMachine&) = delete;
    FuzzMachine& operator=(const FuzzMachine&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // Forgets what earlier inputs left in the recorders, so nothing grows
    // from input to input.
    void forget_recordings();
    // A directory below the root, emptied: every input starts from nothing.
    std::filesystem::path fresh_dir(std::string_view name) const;
    // A directory name as the number services take it: ending in '/'.
    static std::string with_separator(const std::filesystem::path& dir);
    // Writes a file, bytes as given.
    static void write(const std::filesystem::path& path, std::string_view bytes);
    // The whole file, or an empty text when it is missing.
    static std::string read(const std::filesystem::path& path);

    platform::FakeClock clock;
    platform::RecordingNotifier notifier;
    platform::RecordingLauncher launcher;
    platform::Machine& machine() { return *machine_; }

  private:
    std::filesystem::path root_;
    std::unique_ptr<platform::Machine> machine_;
};

}  // namespace vorlund::fuzz
