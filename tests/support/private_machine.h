#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/notifier.h"
#include "platform/process.h"

namespace vorlund::testing {

// A private, empty machine for one test: a fresh directory as
// VORLUND_PLATFORM_ROOT (set for the test's duration, removed afterwards),
// a fake clock, a recording notifier and a recording launcher. No test ever
// reads or writes the real user's files or sets the real clock.
class PrivateMachine {
  public:
    PrivateMachine();
    ~PrivateMachine();
    PrivateMachine(const PrivateMachine&) = delete;
    PrivateMachine& operator=(const PrivateMachine&) = delete;

    const std::filesystem::path& root() const { return root_; }
    // A directory below the root for the test's own files (created).
    std::filesystem::path dir(std::string_view name) const;
    // Writes a file (creating directories), bytes as given.
    void write(const std::filesystem::path& path, std::string_view bytes) const;
    // The whole file, or an empty text when it is missing.
    std::string read(const std::filesystem::path& path) const;

    platform::FakeClock clock;
    platform::RecordingNotifier notifier;
    platform::RecordingLauncher launcher;
    platform::Machine& machine() { return *machine_; }

  private:
    std::filesystem::path root_;
    std::string previous_root_;
    bool had_previous_root_ = false;
    std::unique_ptr<platform::Machine> machine_;
};

}  // namespace vorlund::testing
