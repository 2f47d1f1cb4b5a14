/*
 * Runs one vorlund-trace invocation: it parses the arguments, then prints the usage, hands over to
 * the live CAPI monitor, or loads a recorded trace and replays it into events on out. Each refusal
 * goes to err with the program prefix and gives status 2, and a failed write of the usage or the
 * events gives 1. The data directory and the output directory are both checked before any decoding
 * starts.
 */
#include "tools/trace_replay/vorlund_trace.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "tools/trace_replay/live_monitor.h"
#include "tools/trace_replay/replay_input.h"
#include "tools/trace_replay/replay_options.h"
#include "tools/trace_replay/trace_replay.h"

namespace vorlund::tools {
namespace {

// Exit statuses: 2 for refused options or input, 1 when output cannot be written.
constexpr int kBadUse = 2;
constexpr int kOutputFailed = 1;

int refuse(std::ostream& err, std::string_view message) {
    err << "vorlund-trace: " << message << '\n';
    err.flush();
    return kBadUse;
}

// Makes sure the output directory is there and writable; the reason when not.
std::string prepare_output_dir(const std::string& dir) {
    std::error_code ec;
    // An existing directory passes; the is_directory check below refuses a path that is not one.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return "cannot create the output directory " + dir + ": " + ec.message();
    }
    if (!std::filesystem::is_directory(dir, ec)) {
        return dir + " is not a directory";
    }
    // Write and search permission are both needed to create files inside the directory.
    if (::access(dir.c_str(), W_OK | X_OK) != 0) {
        return "cannot write into " + dir + ": " + std::strerror(errno);
    }
    return {};
}

// The reason the data directory cannot be used, or "".
std::string check_data_dir(const ReplayOptions& options) {
    std::error_code ec;
    // Any error from is_directory counts as not a directory; without --data-dir nothing is
    // checked.
    if (options.data_dir && !std::filesystem::is_directory(*options.data_dir, ec)) {
        return "--data-dir " + *options.data_dir + " is not a directory";
    }
    return {};
}

}  // namespace

int run_vorlund_trace(std::span<const std::string_view> args, std::ostream& out,
                      std::ostream& err) {
    const ParsedOptions parsed = parse_replay_options(args);
    if (!parsed.options) {
        return refuse(err, parsed.error);
    }
    const ReplayOptions& options = *parsed.options;
    if (options.help) {
        out << replay_usage();
        out.flush();
        // Status 0 only when printing the usage succeeded.
        return out ? 0 : kOutputFailed;
    }
    if (options.capi) {
        if (const std::string reason = check_data_dir(options); !reason.empty()) {
            return refuse(err, reason);
        }
        if (const std::string reason = prepare_output_dir(options.out_dir); !reason.empty()) {
            return refuse(err, reason);
        }
        return run_live_monitor(options, out, err);
    }
    // Everything about the input is checked before anything is written.
    const LoadedInput loaded = load_replay_input(options.input, !options.clock_now);
    if (!loaded.input) {
        return refuse(err, loaded.error);
    }
    if (const std::string reason = check_data_dir(options); !reason.empty()) {
        return refuse(err, reason);
    }
    if (const std::string reason = prepare_output_dir(options.out_dir); !reason.empty()) {
        return refuse(err, reason);
    }
    const std::vector<decode::RecordedFrame>& frames = loaded.input->frames;
    // An explicit -c wins even when frames name a higher controller; value_or evaluates the
    // default regardless.
    const int controllers = options.controllers.value_or(default_controller_count(frames));

    platform::SystemClock real_clock;
    // With --clock now the replay reads the system clock declared above, which outlives replay;
    // otherwise it reads the recorded times.
    TraceReplay replay(options, controllers, out, options.clock_now ? &real_clock : nullptr);
    replay.run(frames);
    out.flush();
    // A failed write anywhere in the run leaves the stream failed, so this one check after the
    // flush covers every event.
    if (!out) {
        err << "vorlund-trace: cannot write the events to standard output\n";
        return kOutputFailed;
    }
    return 0;
}

}  // namespace vorlund::tools
