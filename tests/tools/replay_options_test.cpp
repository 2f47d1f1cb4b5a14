/*
 * Checks parse_replay_options, the command-line parser of the trace replay tool, through
 * table-driven cases. A bare input file gives the defaults. Each accepted spelling of an option
 * gives the expected ReplayOptions, and each rejected command line gives no options and an exact
 * error text. Every case parses on its own, so no state carries from one row to the next. Each
 * result is a ParsedOptions whose options are empty on failure, with error saying why, and every
 * check asserts on that split before reading any field.
 */
#include "tools/trace_replay/replay_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlund::tools {
namespace {

// Takes the vector by value so each check can pass a braced list of string literals directly.
ParsedOptions parse(std::vector<std::string_view> args) {
    return parse_replay_options(args);
}

// Fields not named on the command line keep their defaults: output to the current directory, no
// controller count (the replay then derives one from the trace), layer 2 off, tracing on with mask
// 65535, and the recorded time as the clock.
TEST(ReplayOptionsTest, DefaultsWithoutOptions) {
    const ParsedOptions parsed = parse({"in.txt"});
    ASSERT_TRUE(parsed.options) << parsed.error;
    const ReplayOptions& o = *parsed.options;
    EXPECT_EQ(o.input, "in.txt");
    EXPECT_EQ(o.out_dir, ".");
    EXPECT_FALSE(o.controllers);
    EXPECT_FALSE(o.layer2);
    EXPECT_TRUE(o.trace);
    EXPECT_EQ(o.trace_mask, 65535u);
    EXPECT_FALSE(o.clock_now);
    EXPECT_FALSE(o.help);
}

TEST(ReplayOptionsTest, GoodCommandLines) {
    struct Case {
        std::vector<std::string_view> args;
        ReplayOptions expected;
    };
    // Builds the expected options from the defaults plus input "in.txt" and one row-specific
    // change, so each row states only what its command line alters and every other field is still
    // compared against its default.
    auto with = [](auto change) {
        ReplayOptions o;
        o.input = "in.txt";
        change(o);
        return o;
    };
    // Rows cover short, long and --name=value spellings. Values keep their spaces, and leading
    // zeros are read as decimal ('07' gives 7). An empty white list is accepted, and list syntax
    // is checked, but empty entries between or after commas pass.
    const std::vector<Case> cases = {
        {{"-o", "dir", "in.txt"}, with([](ReplayOptions& o) { o.out_dir = "dir"; })},
        {{"in.txt", "--out", "dir"}, with([](ReplayOptions& o) { o.out_dir = "dir"; })},
        {{"--out=a b", "in.txt"}, with([](ReplayOptions& o) { o.out_dir = "a b"; })},
        {{"-c", "1", "in.txt"}, with([](ReplayOptions& o) { o.controllers = 1; })},
        {{"--controllers", "22", "in.txt"}, with([](ReplayOptions& o) { o.controllers = 22; })},
        {{"--controllers=07", "in.txt"}, with([](ReplayOptions& o) { o.controllers = 7; })},
        {{"--layer2", "in.txt"}, with([](ReplayOptions& o) { o.layer2 = true; })},
        {{"--no-trace", "in.txt"}, with([](ReplayOptions& o) { o.trace = false; })},
        {{"--trace-mask", "0", "in.txt"}, with([](ReplayOptions& o) { o.trace_mask = 0; })},
        {{"--trace-mask", "4294967295", "in.txt"},
         with([](ReplayOptions& o) { o.trace_mask = 4294967295u; })},
        {{"--clock", "now", "in.txt"}, with([](ReplayOptions& o) { o.clock_now = true; })},
        {{"--clock=now", "in.txt"}, with([](ReplayOptions& o) { o.clock_now = true; })},
        // The last of a repeated option counts; a value may begin with '-'.
        {{"-o", "a", "-o", "-b", "in.txt"}, with([](ReplayOptions& o) { o.out_dir = "-b"; })},
        {{"--no-log", "in.txt"}, with([](ReplayOptions& o) { o.log_calls = false; })},
        {{"--data-dir", "d/", "in.txt"}, with([](ReplayOptions& o) { o.data_dir = "d/"; })},
        {{"--black-list=0190,,0137", "--white-list", "", "in.txt"},
         with([](ReplayOptions& o) { o.black_list = "0190,,0137"; })},
        {{"--white-list", "09001,", "in.txt"},
         with([](ReplayOptions& o) { o.white_list = "09001,"; })},
        // After "--" everything is the input.
        {{"--", "in.txt"}, with([](ReplayOptions&) {})},
    };
    // Joins the arguments into one line so SCOPED_TRACE names the failing row; all eleven fields
    // are compared, not only the one the row changes, which catches an option that sets a
    // neighbouring field.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string_view arg : c.args) {
            line += std::string(arg) + ' ';
        }
        SCOPED_TRACE(line);
        const ParsedOptions parsed = parse(c.args);
        ASSERT_TRUE(parsed.options) << parsed.error;
        const ReplayOptions& o = *parsed.options;
        EXPECT_EQ(o.input, c.expected.input);
        EXPECT_EQ(o.out_dir, c.expected.out_dir);
        EXPECT_EQ(o.controllers, c.expected.controllers);
        EXPECT_EQ(o.layer2, c.expected.layer2);
        EXPECT_EQ(o.trace, c.expected.trace);
        EXPECT_EQ(o.trace_mask, c.expected.trace_mask);
        EXPECT_EQ(o.clock_now, c.expected.clock_now);
        EXPECT_EQ(o.log_calls, c.expected.log_calls);
        EXPECT_EQ(o.data_dir, c.expected.data_dir);
        EXPECT_EQ(o.black_list, c.expected.black_list);
        EXPECT_EQ(o.white_list, c.expected.white_list);
    }

    // "--" makes a name that looks like an option the input.
    const ParsedOptions dashed = parse({"--", "--layer2"});
    // Both checks matter: the dashed name must become the input, and the switch it spells must
    // stay unset.
    ASSERT_TRUE(dashed.options);
    EXPECT_EQ(dashed.options->input, "--layer2");
    EXPECT_FALSE(dashed.options->layer2);
}

// --help succeeds without an input file, even next to another switch; the parse returns options
// with help set, and the usage text must contain the tool's synopsis.
TEST(ReplayOptionsTest, HelpNeedsNoInput) {
    const ParsedOptions parsed = parse({"--layer2", "--help"});
    ASSERT_TRUE(parsed.options);
    EXPECT_TRUE(parsed.options->help);
    EXPECT_NE(replay_usage().find("Usage: vorlund-trace [OPTIONS] INPUT"), std::string::npos);
}

// Each row expects no options and the exact message, so any change of wording in the parser fails
// here. Messages name the option as written (-c or --controllers) and quote the rejected value.
// '-c2' is unknown because a short option takes its value only as the next argument. A missing
// value gives 'needs a value', while an empty -o or --data-dir gives 'needs a directory'.
TEST(ReplayOptionsTest, BadCommandLinesSayWhy) {
    struct Case {
        std::vector<std::string_view> args;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {{}, "no input file given (see --help)"},
        {{"-o", "dir"}, "no input file given (see --help)"},
        {{"a.txt", "b.txt"}, "only one input file can be given ('a.txt', 'b.txt')"},
        {{"--frobnicate", "in.txt"}, "unknown option --frobnicate (see --help)"},
        {{"-x", "in.txt"}, "unknown option -x (see --help)"},
        {{"-c2", "in.txt"}, "unknown option -c2 (see --help)"},
        {{"in.txt", "-o"}, "-o needs a value"},
        {{"in.txt", "--clock"}, "--clock needs a value"},
        {{"-o", "", "in.txt"}, "-o needs a directory"},
        {{"-c", "0", "in.txt"}, "-c takes a number from 1 to 22, not '0'"},
        {{"-c", "23", "in.txt"}, "-c takes a number from 1 to 22, not '23'"},
        {{"--controllers", "two", "in.txt"},
         "--controllers takes a number from 1 to 22, not 'two'"},
        {{"-c", "+2", "in.txt"}, "-c takes a number from 1 to 22, not '+2'"},
        {{"--trace-mask", "-1", "in.txt"},
         "--trace-mask takes a decimal number from 0 to 4294967295, not '-1'"},
        {{"--trace-mask", "4294967296", "in.txt"},
         "--trace-mask takes a decimal number from 0 to 4294967295, not '4294967296'"},
        {{"--trace-mask", "0x3", "in.txt"},
         "--trace-mask takes a decimal number from 0 to 4294967295, not '0x3'"},
        {{"--clock", "recorded", "in.txt"}, "--clock takes only the value now, not 'recorded'"},
        {{"--layer2=1", "in.txt"}, "--layer2 takes no value"},
        {{"--data-dir", "", "in.txt"}, "--data-dir needs a directory"},
        {{"--black-list=0190;0137", "in.txt"},
         "--black-list takes number prefixes separated by commas, not '0190;0137'"},
        {{"--white-list", "0190 ", "in.txt"},
         "--white-list takes number prefixes separated by commas, not '0190 '"},
    };
    // Quotes every argument so an empty one shows in the trace as '' rather than vanishing.
    for (const Case& c : cases) {
        std::string line;
        for (const std::string_view arg : c.args) {
            line += "'" + std::string(arg) + "' ";
        }
        SCOPED_TRACE(line);
        const ParsedOptions parsed = parse(c.args);
        EXPECT_FALSE(parsed.options);
        EXPECT_EQ(parsed.error, c.error);
    }
}

}  // namespace
}  // namespace vorlund::tools
