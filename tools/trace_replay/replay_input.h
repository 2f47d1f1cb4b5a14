#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/recorded_trace.h"

namespace vorlund::tools {

// The frames of a recorded trace, in the order they were recorded.
struct ReplayInput {
    // The blocks that hold frame bytes (a block without bytes decodes nothing).
    std::vector<decode::RecordedFrame> frames;
    // Header lines skipped because they could not be read.
    std::size_t bad_headers = 0;
};

// The input, or the one-line reason it cannot be replayed.
struct LoadedInput {
    std::optional<ReplayInput> input;
    std::string error;
};

// The frames of a whole recorded trace text.
ReplayInput frames_of(std::string_view text);

// Reads and checks the input file: it must be readable, not empty, and hold
// at least one frame; with the recorded clock at least one frame must carry a
// readable date and time.
LoadedInput load_replay_input(const std::string& path, bool recorded_clock);

// The controller count a recording implies: 1 when no header named a
// controller (every column 21 blank), else the highest controller seen, at
// least 2 (the recording came from a multi-controller installation, so the
// trace files keep their numbers).
int default_controller_count(const std::vector<decode::RecordedFrame>& frames);

}  // namespace vorlund::tools
