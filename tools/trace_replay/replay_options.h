#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorlund::tools {

// The command line of vorlund-trace.
struct ReplayOptions {
    // The program directory: the trace files are written here.
    std::string out_dir = ".";
    // The controller count; none: taken from the input's header lines.
    std::optional<int> controllers;
    bool layer2 = false;
    bool trace = true;
    std::uint32_t trace_mask = 65535;
    bool log_calls = true;
    // The product family's data directory: the phone book and the line
    // settings are read from it; none: no phone book.
    std::optional<std::string> data_dir;
    // Plain comma-separated number prefixes ("0900" is always black-listed).
    std::string black_list;
    std::string white_list;
    // The real local time instead of the recorded times.
    bool clock_now = false;
    // Live: the frames come from the adapter through CAPI, not from a file.
    bool capi = false;
    // Live: the number of trace frames received goes to standard error at
    // the end ("trace frames received: N"), so that a run can be held
    // against what the adapter sent.
    bool frame_count = false;
    bool help = false;
    std::string input;
};

// The options, or the one-line reason they cannot be used.
struct ParsedOptions {
    std::optional<ReplayOptions> options;
    std::string error;
};

// Reads the arguments after the program name. Long options take their value
// as the next argument or after '='; "--" ends the options. --help ends the
// parsing at once (the usage is all that is asked for).
ParsedOptions parse_replay_options(std::span<const std::string_view> args);

// The text --help prints.
std::string_view replay_usage();

}  // namespace vorlund::tools
