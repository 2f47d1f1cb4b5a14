#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "decode/line_monitor.h"
#include "decode/recorded_trace.h"

namespace vorlund::decode {

// What the step command shows: the replayed file's name in the status bar's
// second field, a text on the status line, and the channel lines.
class StepView {
  public:
    virtual ~StepView() = default;
    virtual void show_replay_file(std::string_view name) = 0;
    virtual void show_status(std::string_view text) = 0;
    virtual void refresh_channels(int controller) = 0;
};

// The step command: a trace recorded in STEP.TXT in the program directory is
// fed to the decoders one frame per command, so a recorded line can be
// followed call by call without an adapter.
class StepReplay {
  public:
    static constexpr std::string_view kFileName = "STEP.TXT";
    static constexpr std::string_view kFinished = "Step.txt finished";

    StepReplay(LineMonitor& monitor, std::filesystem::path program_directory, StepView& view);

    // True when STEP.TXT lies in the program directory (in any letter case):
    // only then is there a step command.
    bool available() const;

    // One step. The first opens STEP.TXT (nothing happens when it cannot be
    // read) and forgets every call; each step then decodes the next recorded
    // frame with its controller (the trace marks are left alone) and shows
    // the frame's first decoder line on the status line. After the last
    // frame the next step closes the file and says "Step.txt finished"; a
    // step after that starts from the beginning again.
    void step();

    bool is_open() const { return reader_.has_value(); }

  private:
    void finish();

    LineMonitor& monitor_;
    std::filesystem::path program_directory_;
    StepView& view_;
    std::ifstream file_;
    std::optional<RecordedTraceReader> reader_;
};

}  // namespace vorlund::decode
