/*
 * Runs the vorlund-trace program as a child process and checks its exit status, its standard
 * output and error, and the files it leaves behind. Each test gets its own working and capture
 * directories through the fixture. Every refused run must end with status 2, one error line and no
 * files written. The replay tests feed a trace back into the tool and require the same trace, call
 * log and events again. They use either the sample files of the source tree or recordings from
 * FrameGenerator, a seeded random writer of frames that the trace keeps.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/private_machine.h"
#include "tests/tools/tool_process.h"

namespace vorlund::testing {
namespace {

namespace fs = std::filesystem;

// Lists every entry below dir, subdirectories as well as files, as paths relative to dir. The list
// is sorted so comparisons do not depend on directory order. An empty result means the tool wrote
// nothing there. A run with -o first that writes only TRACE.TXT gives {"first", "first/TRACE.TXT"}
// for listing(work).
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        names.push_back(fs::relative(entry.path(), dir).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VorlundTraceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stops every test at once when the tool binary is missing, printing the path that was
        // looked for, instead of letting each run fail on its own launch.
        ASSERT_TRUE(fs::exists(vorlund_trace_program())) << vorlund_trace_program();
    }

    // Runs the tool in the working directory `work`.
    ToolRun run(const std::vector<std::string>& args) {
        // Every run starts in work, so relative output paths such as "out" or "first" land below
        // it, where listing(work) can see them.
        return run_vorlund_trace(args, work, capture);
    }

    // A sample file of the source tree; skips the test when the runner did
    // not say where the sources are.
    fs::path sample(std::string_view name) {
        // The returned empty path is the caller's signal to skip; callers test it with empty()
        // before using it.
        if (source_dir().empty()) {
            return {};
        }
        return source_dir() / "data" / "samples" / std::string(name);
    }

    // pm is declared before work and capture, so it is constructed first and their initialisers
    // can already call pm.dir.
    PrivateMachine pm;
    fs::path work = pm.dir("work");
    fs::path capture = pm.dir("capture");
};

// One line on standard error, naming the program.
void expect_one_error_line(const ToolRun& run, std::string_view contains) {
    // Status 2 with nothing on stdout marks a refusal. The newline count of one, together with the
    // check of the last character, demands exactly one line that ends in a newline.
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.empty()) << run.out;
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_TRUE(run.err.starts_with("vorlund-trace: ")) << run.err;
    EXPECT_NE(run.err.find(contains), std::string::npos) << run.err;
}

TEST_F(VorlundTraceTest, BadInputIsRefusedAndNothingIsWritten) {
    const fs::path inputs = pm.dir("inputs");
    // The inputs are an empty file, a file whose lines the tool must not accept as frames, a valid
    // one-frame trace, and one whose first field is no date. The valid file is reused for the
    // cases where only the arguments are wrong.
    pm.write(inputs / "empty.txt", "");
    pm.write(inputs / "no-frame.txt",
             "    SETUP             TEI=FF CallRef=01\r\n\r\n"
             "this line is no frame header\r\n"
             "14.03.26 10:02:03.25 G>I     00 8B 00\r\n"
             "14.03.26 10:02:03.25  >I     \r\n");
    pm.write(inputs / "good.txt", "14.03.26 10:02:03.25  <SABME 00 8B 7F\r\n");
    pm.write(inputs / "no-time.txt", "yesterday at noon     <SABME 00 8B 7F\r\n");
    const std::string good = (inputs / "good.txt").string();

    struct Case {
        std::vector<std::string> args;
        std::string_view message;
    };
    // Each case pairs the arguments with a piece of the expected error text. All but the last name
    // "out" as the output directory, so a directory made before the refusal would show up in
    // listing(work).
    const std::vector<Case> cases = {
        {{"-o", "out", (inputs / "missing.txt").string()}, "No such file or directory"},
        {{"-o", "out", inputs.string()}, "Is a directory"},
        {{"-o", "out", (inputs / "empty.txt").string()}, "is empty"},
        {{"-o", "out", (inputs / "no-frame.txt").string()}, "holds no frame in the trace format"},
        {{"-o", "out", (inputs / "no-time.txt").string()}, "readable date and time"},
        {{"-o", "out", "--frobnicate", good}, "unknown option --frobnicate"},
        {{"-o", "out"}, "no input file given"},
        {{"-o", "out", "-c", "23", good}, "1 to 22"},
        {{"-o", "out", "--trace-mask", "x", good}, "--trace-mask"},
        {{"-o", "out", "--clock", "yesterday", good}, "--clock"},
        {{"-o", "out", "--data-dir", (inputs / "missing").string(), good}, "--data-dir"},
        {{"-o", "out", "--black-list", "0190;", good}, "--black-list takes number prefixes"},
        // Without -o the working directory itself is the output directory.
        {{(inputs / "empty.txt").string()}, "is empty"},
    };
    for (const Case& c : cases) {
        // The joined arguments label any failure through SCOPED_TRACE, so one failing case can be
        // told from the others in the loop.
        std::string line;
        for (const std::string& arg : c.args) {
            line += arg + ' ';
        }
        SCOPED_TRACE(line);
        expect_one_error_line(run(c.args), c.message);
        // The refusal must come before anything is created, including the output directory.
        EXPECT_TRUE(listing(work).empty());
    }

    if (geteuid() != 0) {  // root reads the file whatever its mode
        // The file is a valid trace and only its mode is 0, so the open failure is the one reason
        // left to refuse it.
        pm.write(inputs / "secret.txt", "14.03.26 10:02:03.25  <SABME 00 8B 7F\r\n");
        ::chmod((inputs / "secret.txt").c_str(), 0);
        expect_one_error_line(run({"-o", "out", (inputs / "secret.txt").string()}),
                              "Permission denied");
        EXPECT_TRUE(listing(work).empty());
    }

    // The output directory must be a directory.
    pm.write(work / "file", "x");
    // A plain file named as the output directory must be refused with its name in the message, and
    // it stays the only entry in work.
    expect_one_error_line(run({"-o", "file", good}), "file");
    EXPECT_EQ(listing(work), (std::vector<std::string>{"file"}));
}

TEST_F(VorlundTraceTest, HelpShowsTheUsage) {
    // --help must exit 0, print the usage on stdout starting with exactly this line, write nothing
    // to stderr and create no files.
    const ToolRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.starts_with("Usage: vorlund-trace [OPTIONS] INPUT\n")) << help.out;
    EXPECT_TRUE(help.err.empty());
    EXPECT_TRUE(listing(work).empty());
}

TEST_F(VorlundTraceTest, WritesIntoTheWorkingDirectoryOrTheOutputDirectory) {
    // The input line ends in a bare newline. The expected trace line ends in CRLF and shows a
    // different third byte, so the check pins the line as the tool rewrites it, not a copy of the
    // input.
    pm.write(pm.dir("inputs") / "in.txt", "14.03.26 10:02:03.25  <SABME 00 8B 7F\n");
    const std::string input = (pm.root() / "inputs" / "in.txt").string();

    // Without -o the trace lands in work itself.
    ToolRun here = run({"--layer2", input});
    EXPECT_EQ(here.status, 0) << here.err;
    EXPECT_EQ(pm.read(work / "TRACE.TXT"), "14.03.26 10:02:03.25  <SABME 00 8B 6F\r\n");

    // A missing output directory is made.
    ToolRun there = run({"--layer2", "--out=new/deeper", input});
    EXPECT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(pm.read(work / "new" / "deeper" / "TRACE.TXT"),
              "14.03.26 10:02:03.25  <SABME 00 8B 6F\r\n");
}

// The sample recording decodes to the sample trace, and the trace replays to
// itself. After a change of the decoders, make the sample anew with
//   build/tools/vorlund-trace --layer2 -o DIR data/samples/frames.txt
// and copy DIR/TRACE.TXT to data/samples/.
TEST_F(VorlundTraceTest, TheSampleTraceReplaysToItself) {
    // When the source directory is unknown the test is skipped, not failed.
    const fs::path trace = sample("TRACE.TXT");
    if (trace.empty()) {
        GTEST_SKIP() << "VORLUND_SOURCE_DIR is not set";
    }
    const std::string expected = file_text(trace);
    ASSERT_FALSE(expected.empty());

    // Replaying the committed trace with --layer2 and no --no-log must write exactly the trace and
    // the call log, with nothing on stderr.
    const ToolRun replayed = run({"--layer2", "-o", "again", trace.string()});
    EXPECT_EQ(replayed.status, 0) << replayed.err;
    EXPECT_TRUE(replayed.err.empty());
    EXPECT_EQ(listing(work / "again"), (std::vector<std::string>{"TRACE.TXT", "VORLUND.TXT"}));
    EXPECT_TRUE(pm.read(work / "again" / "TRACE.TXT") == expected);

    // Decoding the raw recording must give the committed trace. A mismatch means the sample files
    // need to be made anew as the comment above the test describes.
    const ToolRun recorded = run({"--layer2", "-o", "first", sample("frames.txt").string()});
    EXPECT_EQ(recorded.status, 0) << recorded.err;
    EXPECT_TRUE(pm.read(work / "first" / "TRACE.TXT") == expected)
        << "data/samples/TRACE.TXT is not what the decoders make of data/samples/frames.txt";
    // The three calls of the morning in the call log, the same from both.
    EXPECT_EQ(pm.read(work / "first" / "VORLUND.TXT"),
              "14.03.2026,10:02:21,01:08,1,<,5551234,030412345\r\n"
              "14.03.2026,10:06:40,00:00,1,>,5551235,0301234567\r\n"
              "14.03.2026,10:09:00,02:15,1,>,5551234,0897654321\r\n");
    EXPECT_TRUE(pm.read(work / "again" / "VORLUND.TXT") == pm.read(work / "first" / "VORLUND.TXT"));

    // What the monitor would have done: the sounds of the calls, the end of
    // the call that nobody finished, and the clock correction.
    const std::string& events = recorded.out;
    for (std::string_view event : {
             "14.03.26 10:02:15.40\tsound\tklingeln.wav\n",
             "14.03.26 10:03:28.66\tsound\thangup.wav\n",
             "14.03.26 10:06:40.51\tsound\truf.wav\n",
             "14.03.26 10:07:11.14\tsound\thangup.wav\n",
             "14.03.26 10:08:57.36\tclock\t10:09:00.00\n",
             "14.03.26 10:09:00.00\tstatus\t(+) 10:09\n",
             "14.03.26 10:09:41.37\tsound\tklingeln.wav\n",
             "14.03.26 10:10:37.71\tsound\tconnect.wav\n",
             "14.03.26 10:11:14.27\tsound\thangup.wav\n",
         }) {
        EXPECT_NE(events.find(event), std::string::npos) << event << " missing in\n" << events;
    }
}

// Random frames of every kind that the trace keeps with Layer2 on (frames
// the trace leaves out would change the second decoding's input).
class FrameGenerator {
  public:
    // `controllers` > 1 names the controller in column 21; such a recording
    // is replayed one trace file at a time, so its frames must decode the
    // same whatever the other controllers did: no SUSPEND_ACK (traced fully
    // only with a call to park) and few SETUPs (no full controller).
    explicit FrameGenerator(int controllers) : controllers_(controllers) {}

    // Each line is the 20-character time, a blank, the controller digit (or a blank with one
    // controller), one of <, > or ?, five filler characters and a blank, then the frame bytes in
    // hex. The first line with one controller starts "31.12.29 23:58:00.00  ", which puts the
    // controller in column 21.
    std::string recording(int frames) {
        std::string text;
        for (int i = 0; i < frames; ++i) {
            // With one controller pick is not called here, so single- and multi-controller
            // recordings draw different random sequences from the same seed.
            const int controller = controllers_ == 1 ? 1 : pick(1, controllers_);
            const std::vector<std::uint8_t> bytes = frame(controller);
            text += time_text() + ' ' + (controllers_ == 1 ? ' ' : char('0' + controller)) +
                    "<>?"[pick(0, 2)] + "xxxxx ";
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                text += hex(bytes[b]) + (b + 1 < bytes.size() ? " " : "");
            }
            text += '\n';
            advance_time();
            // Every 40th frame (i = 39, 79, ...) adds 7000 hundredths, that is 70 seconds, on top
            // of the normal step.
            if (controllers_ > 1 && i % 40 == 39) {
                // A silent line ends every call on every controller, so no
                // controller ever runs out of call slots.
                clock_ += 7000;
            }
        }
        return text;
    }

  private:
    using Bytes = std::vector<std::uint8_t>;

    // All randomness comes from random_, whose seed is fixed, so each run of a test sees the same
    // recording and any failure repeats.
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    std::uint8_t any() { return static_cast<std::uint8_t>(pick(0, 255)); }

    static std::string hex(std::uint8_t byte) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        return {kDigits[byte >> 4], kDigits[byte & 15]};
    }

    // clock_ counts hundredths of a second since midnight: 360000 per hour, 6000 per minute and
    // 100 per second. The start value 8628000 prints as 23:58:00.00, and the year prints as two
    // digits, 2029 becoming 29.
    std::string time_text() const {
        char text[32];
        std::snprintf(text, sizeof text, "%02d.%02d.%02d %02d:%02d:%02d.%02d", day_, month_,
                      year_ % 100, static_cast<int>(clock_ / 360000),
                      static_cast<int>(clock_ / 6000 % 60), static_cast<int>(clock_ / 100 % 60),
                      static_cast<int>(clock_ % 100));
        return text;
    }

    // Mostly a few seconds, now and then long enough for timeouts and a
    // silent line; the recording runs over midnight into a new year.
    void advance_time() {
        // About one step in ten jumps 20 to 90 seconds; the others move 0.01 to 4 seconds.
        clock_ += pick(0, 9) == 0 ? pick(2000, 9000) : pick(1, 400);
        // 8640000 hundredths make a day. Passing midnight always moves to 1 January of the next
        // year, which fits the start on 31 December; 8640150 becomes 150, printed "01.01.30
        // 00:00:01.50".
        if (clock_ >= 8640000) {
            clock_ -= 8640000;
            day_ = 1;
            month_ = 1;
            ++year_;
        }
    }

    Bytes digits(int count) {
        Bytes out;
        for (int i = 0; i < count; ++i) {
            // The bytes are ASCII digit characters, not digit values.
            out.push_back(static_cast<std::uint8_t>('0' + pick(0, 9)));
        }
        return out;
    }

    // Of ten draws, one gives a byte 0 to 31, one a blank, one a byte 0x80 to 0xFF, and seven a
    // byte from 'A' to 'z', a range that also covers the six characters between 'Z' and 'a'.
    Bytes text(int count) {
        Bytes out;
        for (int i = 0; i < count; ++i) {
            // Now and then a control byte, a blank or an 8-bit letter.
            const int kind = pick(0, 9);
            out.push_back(kind == 0   ? static_cast<std::uint8_t>(pick(0, 31))
                          : kind == 1 ? ' '
                          : kind == 2 ? static_cast<std::uint8_t>(pick(0x80, 0xFF))
                                      : static_cast<std::uint8_t>(pick('A', 'z')));
        }
        return out;
    }

    static void append(Bytes& to, const Bytes& more) {
        for (const std::uint8_t byte : more) {
            to.push_back(byte);
        }
    }

    // An element is the id, one length byte and the content. Every caller passes fewer than 256
    // bytes (the largest is text of up to 120), so the length byte holds the whole size.
    static Bytes element(std::uint8_t id, const Bytes& content) {
        Bytes out = {id, static_cast<std::uint8_t>(content.size())};
        append(out, content);
        return out;
    }

    Bytes number(std::uint8_t id) {
        // The first octet gets a random top bit. When that bit is clear a second octet follows,
        // then 0 to 35 ASCII digits.
        Bytes content = {static_cast<std::uint8_t>(pick(0, 0x7F) | (pick(0, 1) ? 0x80 : 0))};
        if (!(content[0] & 0x80)) {
            content.push_back(static_cast<std::uint8_t>(pick(0, 0x7F) | (pick(0, 1) ? 0x80 : 0)));
        }
        const Bytes d = digits(pick(0, 35));
        append(content, d);
        return element(id, content);
    }

    Bytes some_element() {
        // Seventeen choices with equal odds. Cases 13 and 14 return bytes that do not have the
        // id-length form.
        switch (pick(0, 16)) {
            case 0:
                return element(0x04, {static_cast<std::uint8_t>(0x80 | pick(0, 0x1F)), 0x90, 0xA3});
            case 1:
                return element(0x18, {static_cast<std::uint8_t>(0x80 | pick(0, 0x0F))});
            case 2:
                return pick(0, 1) ? element(0x08, {static_cast<std::uint8_t>(0x80 | pick(0, 10)),
                                                   static_cast<std::uint8_t>(0x80 | pick(0, 127))})
                                  : element(0x08, {static_cast<std::uint8_t>(pick(0, 10)), 0x80,
                                                   static_cast<std::uint8_t>(0x80 | pick(0, 127))});
            case 3:
                return number(0x6C);
            case 4:
                return number(0x70);
            case 5:
                return number(static_cast<std::uint8_t>(pick(0, 2) == 0 ? 0x4C
                                                        : pick(0, 1)    ? 0x74
                                                                        : 0x76));
            case 6:
                return element(0x28, text(pick(0, 120)));
            case 7:
                // A DATE/TIME: minutes of the whole hour, some corrected.
                return element(0x29, {30, 1, 1, static_cast<std::uint8_t>(pick(0, 23)),
                                      static_cast<std::uint8_t>(pick(0, 59))});
            case 8: {
                // A diverted caller, or a facility of another kind.
                Bytes facility = {
                    0x91, 0xA1, 0x20,
                    0x02, 0x01, 0x5E,
                    0x02, 0x01, static_cast<std::uint8_t>(pick(0, 1) ? 0x0C : pick(0, 40)),
                    0x30, 0x18, 0x0A,
                    0x01, 0x01, 0x0A,
                    0x01, 0x01, 0xA1,
                    0x10, 0xA0, 0x0E,
                    0x80, 0x09};
                const Bytes d = digits(9);
                append(facility, d);
                append(facility, {0x0A, 0x01, 0x03});
                // One time in three the first two content bytes become random, so the same shape
                // also comes with other leading bytes.
                if (pick(0, 2) == 0) {
                    facility[0] = any();
                    facility[1] = any();
                }
                return element(0x1C, facility);
            }
            case 9:
                return element(0x1E, {static_cast<std::uint8_t>(0x80 | pick(0, 15)),
                                      static_cast<std::uint8_t>(0x80 | pick(0, 10))});
            case 10:
                return element(0x27, {static_cast<std::uint8_t>(pick(0, 1) ? 0xE8 : any())});
            case 11:
                return element(0x7D, {0x91, static_cast<std::uint8_t>(pick(0, 1) ? 0x81 : any())});
            case 12: {
                Bytes uus = {static_cast<std::uint8_t>(pick(0, 8))};
                const Bytes t = text(pick(0, 60));
                append(uus, t);
                return element(0x7E, uus);
            }
            case 13:
                // A codeset shift or sending complete: single octets.
                return {static_cast<std::uint8_t>(pick(0, 1) ? 0x96 : 0xA1)};
            case 14: {
                // An element whose length runs past the end of the message.
                Bytes cut = {static_cast<std::uint8_t>(pick(0, 0x7F)), 0xF0};
                const Bytes t = text(pick(0, 20));
                append(cut, t);
                return cut;
            }
            default: {
                Bytes content;
                for (int i = pick(0, 40); i > 0; --i) {
                    content.push_back(any());
                }
                return element(static_cast<std::uint8_t>(pick(0, 0x7F)), content);
            }
        }
    }

    Bytes message(int controller) {
        constexpr std::uint8_t kTypes[] = {0x01, 0x02, 0x03, 0x05, 0x07, 0x0D, 0x0F, 0x20,
                                           0x21, 0x22, 0x24, 0x25, 0x26, 0x28, 0x2D, 0x2E,
                                           0x31, 0x33, 0x45, 0x46, 0x4D, 0x4E, 0x5A, 0x62,
                                           0x6E, 0x75, 0x79, 0x7B, 0x7D, 0x99};
        // The type is drawn from kTypes with equal odds, then the adjustments below apply only
        // with several controllers.
        std::uint8_t type = kTypes[pick(0, static_cast<int>(std::size(kTypes)) - 1)];
        if (controllers_ > 1 && type == 0x2D) {
            type = 0x2E;
        }
        // Thanks to short-circuiting, setups_ counts only type 0x05 and only with several
        // controllers. From the 41st on a controller, the type becomes 0x4D, which keeps the limit
        // the constructor comment sets.
        if (controllers_ > 1 && type == 0x05 && ++setups_[controller] > 40) {
            type = 0x4D;
        }
        // The reference is 0 to 3, with the top bit set half of the time.
        const std::uint8_t reference = static_cast<std::uint8_t>(pick(0, 3) | (pick(0, 1) << 7));
        Bytes out;
        // One draw in ten gives the two-byte form and one the four-byte form. One more gives the
        // five-byte form, but only with one controller; with several it falls through to the
        // three-byte form, which the rest of the draws give.
        switch (pick(0, 9)) {
            case 0:
                out = {0x00, type};
                break;
            case 1:
                out = {0x02, 0x00, reference, type};
                break;
            case 2:
                if (controllers_ == 1) {
                    out = {0x03, 0x00, 0x00, reference, type};  // not decoded at all
                    break;
                }
                [[fallthrough]];
            default:
                out = {0x01, reference, type};
        }
        // Zero to six elements follow the header, each from some_element.
        for (int i = pick(0, 6); i > 0; --i) {
            const Bytes e = some_element();
            append(out, e);
        }
        return out;
    }

    Bytes frame(int controller) {
        constexpr std::uint8_t kTeis[] = {0x81, 0x8B, 0x8D};
        const std::uint8_t tei = kTeis[pick(0, 2)];
        const std::uint8_t command = pick(0, 1) ? 0x02 : 0x00;
        // Out of ten draws: two give a frame to TEI 0xFF, four a frame with an even third byte and
        // a message, two a four-byte frame from kSupervisory, one a frame from kUnnumbered, and
        // one random bytes.
        switch (pick(0, 9)) {
            case 0:
            case 1: {
                // A call offered to every terminal.
                Bytes out = {0x02, 0xFF, static_cast<std::uint8_t>(pick(0, 1) ? 0x03 : 0x13), 0x08};
                const Bytes m = message(controller);
                append(out, m);
                return out;
            }
            case 2:
            case 3:
            case 4:
            case 5: {
                // Shifting left by one keeps bit 0 of the third byte clear. A random byte and 0x08
                // then come before the message.
                Bytes out = {command, tei, static_cast<std::uint8_t>(pick(0, 127) << 1), any(),
                             0x08};
                const Bytes m = message(controller);
                append(out, m);
                return out;
            }
            case 6:
            case 7: {
                constexpr std::uint8_t kSupervisory[] = {0x01, 0x05, 0x09};
                return {command, tei, kSupervisory[pick(0, 2)], any()};
            }
            case 8: {
                constexpr std::uint8_t kUnnumbered[] = {0x0F, 0x43, 0x63, 0x6F, 0x87, 0xAF, 0x23};
                Bytes out = {
                    command, tei,
                    static_cast<std::uint8_t>(kUnnumbered[pick(0, 6)] | (pick(0, 1) ? 0x10 : 0))};
                for (int i = pick(0, 5); i > 0; --i) {
                    out.push_back(any());
                }
                return out;
            }
            default: {
                // Anything at all, as long as the trace keeps it: no UI
                // frame of another protocol, at least 3 bytes.
                Bytes out;
                // The frame has 3 to 60 random bytes with one controller and 3 to 8 with several.
                // There are never fewer than 3, so out[2] below always exists.
                for (int i = pick(3, controllers_ == 1 ? 60 : 8); i > 0; --i) {
                    out.push_back(any());
                }
                if (controllers_ > 1) {
                    out[2] |= 0x01;  // no I frame: its payload could be anything
                }
                // The mask matches 0x03 and 0x13. Byte 3 is then forced to 0x08, with padding when
                // there were only 3 bytes, so {0x12, 0x34, 0x13} becomes {0x12, 0x34, 0x13, 0x08}.
                // With several controllers the frame is cut to exactly these four bytes.
                if ((out[2] & 0xEF) == 0x03) {
                    if (out.size() < 4) {
                        out.push_back(0x08);
                    }
                    out[3] = 0x08;
                    if (controllers_ > 1) {
                        out.resize(4);
                    }
                }
                return out;
            }
        }
    }

    int controllers_;
    // The fixed seed makes recordings repeat from run to run.
    std::mt19937 random_{20260314};
    // The recording starts at 23:58:00.00, two minutes before the year changes.
    std::int64_t clock_ = 23 * 360000 + 58 * 6000;
    int day_ = 31;
    int month_ = 12;
    int year_ = 2029;
    // setups_ is indexed by controller number starting at 1, so its 23 entries cover controllers 1
    // to 22.
    int setups_[23] = {};
};

TEST_F(VorlundTraceTest, AGeneratedTraceReplaysToItself) {
    pm.write(pm.dir("inputs") / "generated.txt", FrameGenerator(1).recording(600));
    const ToolRun first =
        run({"--layer2", "-o", "first", (pm.root() / "inputs" / "generated.txt").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string trace = pm.read(work / "first" / "TRACE.TXT");
    ASSERT_FALSE(trace.empty());
    // Every frame was traced; the trace is not cut by the size limit.
    EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n') > 600, true);
    EXPECT_LT(trace.size(), 500000u);

    const ToolRun second =
        run({"--layer2", "-o", "second", (work / "first" / "TRACE.TXT").string()});
    ASSERT_EQ(second.status, 0) << second.err;
    // The second pass reads the first trace and must give the same trace, the same call log and
    // the same events.
    EXPECT_TRUE(pm.read(work / "second" / "TRACE.TXT") == trace);
    EXPECT_TRUE(pm.read(work / "second" / "VORLUND.TXT") ==
                pm.read(work / "first" / "VORLUND.TXT"));
    EXPECT_EQ(second.out, first.out);
}

TEST_F(VorlundTraceTest, AGeneratedMultiControllerTraceReplaysToItselfFileByFile) {
    // Three controllers give one TRACEn.TXT per controller. --no-log keeps the call log out, so
    // the listing holds the trace files alone.
    pm.write(pm.dir("inputs") / "generated.txt", FrameGenerator(3).recording(600));
    const ToolRun first = run(
        {"--layer2", "--no-log", "-o", "first", (pm.root() / "inputs" / "generated.txt").string()});
    ASSERT_EQ(first.status, 0) << first.err;
    ASSERT_EQ(listing(work / "first"),
              (std::vector<std::string>{"TRACE1.TXT", "TRACE2.TXT", "TRACE3.TXT"}));
    for (const std::string name : {"TRACE1.TXT", "TRACE2.TXT", "TRACE3.TXT"}) {
        SCOPED_TRACE(name);
        const std::string again = "again-" + name;
        const ToolRun second =
            run({"--layer2", "--no-log", "-o", again, (work / "first" / name).string()});
        ASSERT_EQ(second.status, 0) << second.err;
        EXPECT_EQ(listing(work / again), (std::vector<std::string>{name}));
        EXPECT_TRUE(pm.read(work / again / name) == pm.read(work / "first" / name));
    }
}

}  // namespace
}  // namespace vorlund::testing
