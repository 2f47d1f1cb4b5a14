/*
 * Parses the vorlund-trace command line into ReplayOptions. parse_replay_options walks the
 * arguments once, splits "--name=value" forms, looks each name up in kOptions, and fetches a
 * separate value argument when the entry takes one. It then hands the name and value to apply,
 * which checks the value and stores it. The first problem ends the parse with a one-line reason,
 * while --help ends it at once with success. Checks that involve several options, such as --capi
 * against an input file or --controllers, run only after the loop.
 */
#include "tools/trace_replay/replay_options.h"

#include <charconv>
#include <limits>

#include "lib/controllers.h"

namespace vorlund::tools {
namespace {

// Printed verbatim by replay_usage; the 1..22 range and the default mask 65535 it states match the
// error texts in apply and the default in ReplayOptions.
constexpr std::string_view kUsage =
    "Usage: vorlund-trace [OPTIONS] INPUT\n"
    "       vorlund-trace --capi [OPTIONS]\n"
    "Decodes a recorded D-channel trace (the format TRACE.TXT is written in)\n"
    "with the monitor's own decoders and prints the events on standard output.\n"
    "With --capi it monitors the line live through CAPI (libcapi20) instead,\n"
    "until SIGINT or SIGTERM.\n"
    "\n"
    "      --capi             live: identify the adapter, register with CAPI,\n"
    "                         switch the D-channel trace on for every controller\n"
    "                         (4 when DIR holds a STEP.TXT) and decode every frame;\n"
    "                         the adapter decides the controllers (no -c, no INPUT)\n"
    "  -o, --out DIR          write the trace files into DIR (default: .)\n"
    "  -c, --controllers N    controller count, 1..22 (default: 1 when no header\n"
    "                         line names a controller, else the highest seen, at\n"
    "                         least 2)\n"
    "      --layer2           trace layer-2 frames too\n"
    "      --no-trace         write no trace files\n"
    "      --no-log           write no call log (VORLUND.TXT)\n"
    "      --trace-mask M     trace the controllers of the bits of M (default 65535)\n"
    "      --data-dir DIR     the product family's data directory: phone book\n"
    "                         (telbook.dat), line settings (sms.ini), LCR.INI\n"
    "      --black-list L     comma-separated number prefixes that raise the alarm\n"
    "                         when dialled (0900 always does)\n"
    "      --white-list L     comma-separated number prefixes that never do\n"
    "      --clock now        use the real local time instead of the recorded times\n"
    "                         (the machine's clock is never set)\n"
    "      --frame-count      with --capi: at the end, write the number of trace\n"
    "                         frames received to standard error\n"
    "      --help             show this text\n"
    "\n"
    "Long options also take their value after '=' (--out=DIR).\n"
    "Events: DD.MM.YY HH:MM:SS.hh, TAB, the event (status, alarm, sound, clock or\n"
    "line), TAB, its fields. Exit status 0 when the input was decoded, 2 for bad\n"
    "options or an input that cannot be read. With --capi: 0 after the stop on\n"
    "SIGINT or SIGTERM, 1 when CAPI cannot be started (the reason on standard\n"
    "error).\n";

// One value per entry of kOptions; apply switches on it.
enum class Option {
    Out,
    Controllers,
    Layer2,
    NoTrace,
    TraceMask,
    Clock,
    Help,
    NoLog,
    DataDir,
    BlackList,
    WhiteList,
    Capi,
    FrameCount,
};

// One row of the option table: the names that match it, whether it consumes a value, and a reason
// to refuse it.
struct OptionName {
    std::string_view long_name;
    std::string_view short_name;
    Option option;
    bool takes_value;
    // Why the option cannot be used yet; empty when it can.
    std::string_view missing;
};

// Each entry here has an empty missing reason, so every option is usable; options without a short
// form have an empty short name, which find_option never matches.
constexpr OptionName kOptions[] = {
    {"--out", "-o", Option::Out, true, ""},
    {"--controllers", "-c", Option::Controllers, true, ""},
    {"--layer2", "", Option::Layer2, false, ""},
    {"--no-trace", "", Option::NoTrace, false, ""},
    {"--trace-mask", "", Option::TraceMask, true, ""},
    {"--clock", "", Option::Clock, true, ""},
    {"--help", "", Option::Help, false, ""},
    {"--no-log", "", Option::NoLog, false, ""},
    {"--data-dir", "", Option::DataDir, true, ""},
    {"--black-list", "", Option::BlackList, true, ""},
    {"--white-list", "", Option::WhiteList, true, ""},
    {"--capi", "", Option::Capi, false, ""},
    {"--frame-count", "", Option::FrameCount, false, ""},
};

// Exact text match against the bare name only, so "--out=x" must be split at '=' before the call;
// unknown names give null.
const OptionName* find_option(std::string_view name) {
    for (const OptionName& entry : kOptions) {
        if (name == entry.long_name || (!entry.short_name.empty() && name == entry.short_name)) {
            return &entry;
        }
    }
    return nullptr;
}

// A decimal number of digits only, within [low, high].
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t low, std::uint64_t high) {
    // from_chars takes no sign or spaces for an unsigned type, stop != end rejects trailing text
    // such as "12x", values too big for 64 bits give an error, and both bounds are inclusive.
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// A parse result with no options, carrying the reason.
ParsedOptions failure(std::string error) {
    return {std::nullopt, std::move(error)};
}

// Applies one option with its value; the reason when the value is bad.
std::string apply(ReplayOptions& options, Option option, std::string_view name,
                  std::string_view value) {
    // Flag options ignore the value, which is empty for them; "--layer2=x" was already refused by
    // the caller's takes_value check.
    switch (option) {
        case Option::Out:
            // "--out=" or an empty next argument gives an empty value, refused here.
            if (value.empty()) {
                return std::string(name) + " needs a directory";
            }
            options.out_dir = value;
            break;
        case Option::Controllers:
            // Example: "3" sets 3; "0", "-1" or "3x" are refused with the message below.
            if (auto count = decimal(value, 1, lib::kMaxControllers)) {
                options.controllers = static_cast<int>(*count);
            } else {
                return std::string(name) + " takes a number from 1 to 22, not '" +
                       std::string(value) + "'";
            }
            break;
        case Option::TraceMask:
            // The range check runs in 64 bits before the narrowing cast, so "4294967296" is
            // refused instead of wrapping to 0.
            if (auto mask = decimal(value, 0, std::numeric_limits<std::uint32_t>::max())) {
                options.trace_mask = static_cast<std::uint32_t>(*mask);
            } else {
                return std::string(name) + " takes a decimal number from 0 to 4294967295, not '" +
                       std::string(value) + "'";
            }
            break;
        case Option::Clock:
            // Only the exact lowercase text now is accepted.
            if (value != "now") {
                return std::string(name) + " takes only the value now, not '" + std::string(value) +
                       "'";
            }
            options.clock_now = true;
            break;
        case Option::Layer2:
            options.layer2 = true;
            break;
        case Option::NoTrace:
            options.trace = false;
            break;
        case Option::Help:
            options.help = true;
            break;
        case Option::NoLog:
            options.log_calls = false;
            break;
        case Option::Capi:
            options.capi = true;
            break;
        case Option::FrameCount:
            options.frame_count = true;
            break;
        case Option::DataDir:
            if (value.empty()) {
                return std::string(name) + " needs a directory";
            }
            options.data_dir = std::string(value);
            break;
        case Option::BlackList:
        case Option::WhiteList:
            // Only digits and commas pass; an empty list or empty entries such as "0900,," are not
            // refused here and are stored as given.
            if (value.find_first_not_of("0123456789,") != std::string_view::npos) {
                return std::string(name) + " takes number prefixes separated by commas, not '" +
                       std::string(value) + "'";
            }
            (option == Option::BlackList ? options.black_list : options.white_list) = value;
            break;
    }
    // An empty reason means the value was applied.
    return {};
}

}  // namespace

std::string_view replay_usage() {
    return kUsage;
}

ParsedOptions parse_replay_options(std::span<const std::string_view> args) {
    ReplayOptions options;
    bool have_input = false;
    bool options_ended = false;
    // A value taken from the next argument advances i inside the loop, so that argument is never
    // read again as an option or as the input.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Any argument not starting with '-' is the input, as are a lone "-" (too short) and every
        // argument after "--".
        if (options_ended || arg.size() < 2 || arg.front() != '-') {
            if (have_input) {
                return failure("only one input file can be given ('" + options.input + "', '" +
                               std::string(arg) + "')");
            }
            options.input = arg;
            have_input = true;
            continue;
        }
        // Reached only before options have ended, so a second "--" becomes the input.
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> value;
        // Only long options split at '='; "-o=x" keeps the whole text as its name and is reported
        // as unknown.
        if (const std::size_t equals = arg.find('='); arg.starts_with("--") && equals != arg.npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        }
        const OptionName* entry = find_option(name);
        if (entry == nullptr) {
            return failure("unknown option " + std::string(arg) + " (see --help)");
        }
        // Never taken with the table above, where every missing text is empty.
        if (!entry->missing.empty()) {
            return failure(std::string(entry->long_name) +
                           " is not available yet: " + std::string(entry->missing));
        }
        if (!entry->takes_value && value) {
            return failure(std::string(name) + " takes no value");
        }
        if (entry->takes_value && !value) {
            if (i + 1 >= args.size()) {
                return failure(std::string(name) + " needs a value");
            }
            // The next argument is taken whatever it looks like, so "-o --layer2" sets out_dir to
            // "--layer2".
            value = args[++i];
        }
        if (std::string reason = apply(options, entry->option, name, value.value_or(""));
            !reason.empty()) {
            return failure(std::move(reason));
        }
        // Returning here means later arguments, even bad ones, are not checked and no input file
        // is required.
        if (options.help) {
            return {std::move(options), {}};
        }
    }
    // These checks run after the loop, so the order of --capi, -c and the input on the command
    // line does not matter.
    if (options.capi) {
        if (have_input) {
            return failure("--capi takes no input file ('" + options.input + "')");
        }
        if (options.controllers) {
            return failure("--controllers cannot be used with --capi: the adapter decides");
        }
    } else if (!have_input) {
        return failure("no input file given (see --help)");
    }
    return {std::move(options), {}};
}

}  // namespace vorlund::tools
