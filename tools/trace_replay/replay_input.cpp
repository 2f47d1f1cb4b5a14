/*
 * Reads a recorded trace file into memory, splits it into frames with the recorded-trace reader,
 * and checks that the result can be replayed. load_replay_input is the entry point: the whole file
 * is read first, then parsed, so every reason to refuse is known before any decoding starts.
 * default_controller_count then derives a controller count from the frames' headers.
 */
#include "tools/trace_replay/replay_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/file_descriptor.h"

namespace vorlund::tools {
namespace {

// The whole file, or the reason it cannot be read.
std::optional<std::string> read_whole_file(const std::string& path, std::string& error) {
    // O_CLOEXEC keeps the descriptor out of any child process started meanwhile.
    platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got == 0) {
            return text;
        }
        if (got < 0) {
            // A read interrupted by a signal is retried, not treated as a failure.
            if (errno == EINTR) {
                continue;
            }
            error = "cannot read " + path + ": " + std::strerror(errno);
            return std::nullopt;
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace

ReplayInput frames_of(std::string_view text) {
    std::istringstream in{std::string(text)};
    decode::RecordedTraceReader reader(in);
    ReplayInput input;
    while (std::optional<decode::RecordedFrame> block = reader.next()) {
        // Blocks with no bytes are dropped, so frames holds only blocks that decode something.
        if (!block->bytes.empty()) {
            input.frames.push_back(std::move(*block));
        }
    }
    input.bad_headers = reader.bad_headers();
    return input;
}

LoadedInput load_replay_input(const std::string& path, bool recorded_clock) {
    LoadedInput loaded;
    const std::optional<std::string> text = read_whole_file(path, loaded.error);
    if (!text) {
        return loaded;
    }
    if (text->empty()) {
        loaded.error = path + " is empty";
        return loaded;
    }
    ReplayInput input = frames_of(*text);
    if (input.frames.empty()) {
        loaded.error = path + " holds no frame in the trace format";
        return loaded;
    }
    // The recorded clock needs at least one time to start from; with --clock now, frames without
    // times are accepted.
    if (recorded_clock && std::none_of(input.frames.begin(), input.frames.end(),
                                       [](const auto& frame) { return frame.time.has_value(); })) {
        loaded.error = "no frame of " + path + " has a readable date and time (try --clock now)";
        return loaded;
    }
    loaded.input = std::move(input);
    return loaded;
}

int default_controller_count(const std::vector<decode::RecordedFrame>& frames) {
    int highest = 0;
    bool named = false;
    for (const decode::RecordedFrame& frame : frames) {
        if (!frame.blank_controller) {
            named = true;
            highest = std::max(highest, frame.controller);
        }
    }
    // Example: headers naming only controller 1 give 2, headers naming 5 give 5, and all blank
    // headers give 1.
    return named ? std::max(highest, 2) : 1;
}

}  // namespace vorlund::tools
