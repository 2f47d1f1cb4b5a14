/*
 * Turns the command-line words into LinesimOptions. Every valued option may be written
 * "--name=value" or "--name value". Numbers are checked against fixed ranges. The first problem
 * ends parsing with a one-line error and no options, while --help returns at once and ignores the
 * words after it. A repeated option overrides the earlier one, and options not given keep
 * LinesimOptions' defaults.
 */
#include "tools/linesim/linesim_options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace vorlund::tools::linesim {
namespace {

// CAPI controller numbers have 7 bits; a primary rate line has 30 B channels.
constexpr int kMaxControllers = 127;
constexpr int kMaxBChannels = 30;
// A TCP port is 16 bits; 0 is allowed and means any free port.
constexpr int kMaxPort = 65535;
// libcapi20 keeps ApplIDs below 1024.
constexpr int kMaxApplId = 1023;
// Upper bound of the --speed factor.
constexpr double kMaxSpeed = 1000.0;

// from_chars takes no sign '+' and no blanks, and the whole text must be consumed. So "12x" fails
// the end check, "70000" overflows int or misses the range, and an empty text is refused.
std::optional<int> parse_int(std::string_view text, int min, int max) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < min ||
        value > max) {
        return std::nullopt;
    }
    return value;
}

// strtod needs a terminated string, hence the copy. It skips leading blanks and accepts forms like
// "1e-1", while "inf" and "nan" fail isfinite. For example "2.5" passes and "1001" is above
// kMaxSpeed.
std::optional<double> parse_speed(std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || end != copy.c_str() + copy.size() || !std::isfinite(value) || value < 0.0 ||
        value > kMaxSpeed) {
        return std::nullopt;
    }
    return value;
}

// An error with options left empty, which run_linesim tests first.
ParsedLinesimOptions failure(std::string text) {
    ParsedLinesimOptions parsed;
    parsed.error = std::move(text);
    return parsed;
}

}  // namespace

ParsedLinesimOptions parse_linesim_options(std::span<const std::string_view> args) {
    LinesimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> inline_value;
        // Only words that start with "--" and contain '=' are split. "--port=0" gives name
        // "--port" and value "0", "--trace=" an empty value, and "-h=1" stays whole and is
        // unknown.
        if (const std::size_t eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            inline_value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "--help" || name == "-h") {
            options.help = true;
            ParsedLinesimOptions parsed;
            parsed.options = options;
            return parsed;
        }
        // Flags take no value, so "--loop=1" is refused.
        if (name == "--loop" || name == "--chop") {
            if (inline_value) {
                return failure(std::string(name) + " takes no value");
            }
            bool& flag = name == "--loop" ? options.loop : options.chop;
            flag = true;
            continue;
        }
        // A separate value is the next word whatever it looks like: "--trace --loop" takes
        // "--loop" as the file name.
        std::string_view value;
        if (inline_value) {
            value = *inline_value;
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return failure("option " + std::string(name) + " needs a value");
        }
        const auto bad = [&] {
            return failure("bad value '" + std::string(value) + "' for " + std::string(name));
        };
        if (name == "--port") {
            const auto port = parse_int(value, 0, kMaxPort);
            if (!port) {
                return bad();
            }
            options.port = *port;
        } else if (name == "--controllers") {
            const auto count = parse_int(value, 1, kMaxControllers);
            if (!count) {
                return bad();
            }
            options.controllers = *count;
        } else if (name == "--b-channels") {
            const auto count = parse_int(value, 1, kMaxBChannels);
            if (!count) {
                return bad();
            }
            options.b_channels = *count;
        } else if (name == "--applid-base") {
            const auto base = parse_int(value, 1, kMaxApplId);
            if (!base) {
                return bad();
            }
            options.applid_base = *base;
        } else if (name == "--speed") {
            const auto speed = parse_speed(value);
            if (!speed) {
                return bad();
            }
            options.speed = *speed;
        } else if (name == "--trace") {
            options.trace = std::string(value);
        } else if (name == "--record") {
            options.record = std::string(value);
        } else {
            // A value is taken before the name is checked, so ++i has already moved past a
            // separate value and args[i - 1] is the option word. A trailing unknown word is
            // reported as needing a value instead.
            return failure("unknown option " + std::string(args[i - (inline_value ? 0 : 1)]));
        }
    }
    // No arguments at all give the defaults.
    ParsedLinesimOptions parsed;
    parsed.options = options;
    return parsed;
}

// A string literal, so the view stays valid for the whole program.
std::string_view linesim_usage() {
    return "usage: vorlund-linesim [options]\n"
           "A simulated ISDN adapter for libcapi20's remote driver: add the line\n"
           "  REMOTE fritzbox 127.0.0.1 PORT\n"
           "to ~/.capi20rc and CAPI applications talk to it.\n"
           "  --port N          TCP port on 127.0.0.1 (0: any free one; default 2662)\n"
           "  --controllers N   controllers of the adapter (1-127, default 1)\n"
           "  --b-channels N    B channels per controller (1-30, default 2)\n"
           "  --trace FILE      the scenario to play: a recorded trace, played as \"AVM!\"\n"
           "                    trace indications once the trace is on\n"
           "  --speed F         factor for the recorded gaps (default 1, 0: no waiting)\n"
           "  --loop            play the scenario again and again\n"
           "  --chop            send every message frame in pieces of 2 bytes, 1 ms apart\n"
           "  --record FILE     one decoded line per message received\n"
           "  --applid-base N   first ApplID handed out (1-1023, default 1)\n"
           "The first line on standard output is \"listening on 127.0.0.1:PORT\"; the\n"
           "last, once the scenario is finished or at the end, \"trace indications\n"
           "sent: N\".\n";
}

}  // namespace vorlund::tools::linesim
