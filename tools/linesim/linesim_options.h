#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorlund::tools::linesim {

// The command line of vorlund-linesim.
struct LinesimOptions {
    // TCP port on 127.0.0.1; 0 picks a free one (the first line on standard
    // output names it). libcapi20's remote driver defaults to 2662.
    int port = 2662;
    int controllers = 1;
    int b_channels = 2;
    // The scenario to play; none: the adapter answers but plays nothing.
    std::optional<std::string> trace;
    // Factor for the recorded gaps: 1 as recorded, 0.5 twice as fast, 0 no
    // waiting at all.
    double speed = 1.0;
    bool loop = false;
    // Every message frame to an application in pieces of a couple of bytes
    // with short gaps (the replies to REGISTER and GET_PROFILE stay whole):
    // for receivers that must wait for a whole frame.
    bool chop = false;
    // Every message received from the applications, one decoded line each.
    std::optional<std::string> record;
    // The first ApplID handed out (ApplIDs are machine-wide in libcapi20:
    // simulators running at the same time need disjoint ranges).
    int applid_base = 1;
    bool help = false;
};

struct ParsedLinesimOptions {
    std::optional<LinesimOptions> options;
    std::string error;
};

// Reads the arguments after the program name. Options take their value as the
// next argument or after '='; --help ends the parsing at once.
ParsedLinesimOptions parse_linesim_options(std::span<const std::string_view> args);

std::string_view linesim_usage();

}  // namespace vorlund::tools::linesim
