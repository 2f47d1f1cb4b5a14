// vorlund-trace's whole offline run on any input file: options from the
// first byte, the rest of the input as the recorded trace. The run either
// refuses with one line and writes nothing, or decodes and prints well-formed
// events and writes trace files and a call log with Windows line ends. A trace
// it wrote with --layer2, replayed with --layer2 into an empty directory,
// comes out byte for byte the same.
//
// Option bits: 0 --layer2, 1 --no-log, 2 --no-trace, 3 -c (count in the next
// byte), 4 --trace-mask (next 2 bytes), 5 --data-dir with a small phone book,
// 6 black and white lists.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "numbers/phone_book_record.h"
#include "tools/trace_replay/vorlund_trace.h"

namespace vorlund::fuzz {
namespace {

// Own traces of this size or larger are not replayed.
constexpr std::size_t kMaxTraceFile = 500000;

// The tool's exit status and all it printed to standard output and to standard error.
struct Run {
    int status = 0;
    std::string out;
    std::string err;
};

// Runs the tool inside the process on views of args, so args must outlive the call, which it does
// since both live in this frame.
Run run_tool(const std::vector<std::string>& args) {
    const std::vector<std::string_view> views(args.begin(), args.end());
    std::ostringstream out;
    std::ostringstream err;
    Run run;
    run.status = tools::run_vorlund_trace(views, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// The data directory: a phone book naming both parties of the sample's
// calls, and line settings with an outside-line digit.
std::string data_dir(const FuzzMachine& fm) {
    // Built once under the machine root and kept across inputs; once it exists the files are not
    // written again.
    const auto dir = fm.root() / "data";
    if (!std::filesystem::exists(dir)) {
        std::filesystem::create_directories(dir);
        // The three packed records are joined one after another into a single telbook.dat.
        FuzzMachine::write(
            dir / "telbook.dat",
            numbers::pack_phone_book_record("Anna Muster", "030412345") +
                numbers::pack_phone_book_record("Praxis", "0301234567", "5551235", 0) +
                numbers::pack_phone_book_record("Zentrale", "5551234"));
        FuzzMachine::write(dir / "sms.ini", "[Telefon]\r\nAmt=0\r\n");
    }
    return dir.string();
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// "DD.MM.YY HH:MM:SS.hh" by its shape.
bool is_event_time(std::string_view t) {
    // A '0' in the shape stands for any digit and every other character must match exactly, so
    // "31.12.99 23:59:59.00" fits and "1.12.99 23:59:59.00" fails on its length.
    constexpr std::string_view kShape = "00.00.00 00:00:00.00";
    if (t.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (kShape[i] == '0' ? !is_digit(t[i]) : t[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

// Splits at every separator and keeps empty parts: "a\t\tb" gives "a", "" and "b", "" gives one
// empty part, and a trailing separator adds an empty last part.
std::vector<std::string_view> split(std::string_view line, char at) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = line.find(at, start);
        parts.push_back(line.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// An event line holds only printable bytes or tabs, starts with its time and name, and has as many
// value fields as its kind demands.
void check_event(std::string_view line) {
    for (const char c : line) {
        check(static_cast<unsigned char>(c) >= 0x20 || c == '\t', "an event holds a control byte");
    }
    const auto fields = split(line, '\t');
    check(fields.size() >= 3 && is_event_time(fields[0]), "an event without its time and name");
    const std::string_view name = fields[1];
    const std::size_t values = fields.size() - 2;
    if (name == "sound" || name == "status") {
        check(values == 1, "a sound or status event with another field count");
    } else if (name == "alarm") {
        check(values == 2, "an alarm event without both numbers");
    } else if (name == "clock") {
        // The clock value is given a dummy date so the time shape checks it as "HH:MM:SS.hh".
        check(values == 1 && is_event_time("00.00.00 " + std::string(fields[2])),
              "a clock event without its time of day");
    } else if (name == "line") {
        check(values == 6 || values == 7, "a line event with another column count");
        check(!fields[2].empty() && fields[2].find_first_not_of("0123456789") == fields[2].npos,
              "a line event without its line number");
    } else {
        // Any name besides sound, status, alarm, clock and line fails the run.
        fail("an event of an unknown kind");
    }
}

std::vector<std::string> written_files(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code form turns a missing directory, as after a refusal, into an empty list
    // instead of an exception.
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}

void check_written(const std::filesystem::path& dir) {
    for (const std::string& name : written_files(dir)) {
        // Only TRACE*.TXT and VORLUND.TXT may be written; in each, every LF must follow a CR and a
        // non-empty file must end in CR LF.
        const bool trace = name.starts_with("TRACE") && name.ends_with(".TXT");
        check(trace || name == "VORLUND.TXT", "the run wrote a file of another name");
        const std::string text = FuzzMachine::read(dir / name);
        for (std::size_t at = text.find('\n'); at != std::string::npos;
             at = text.find('\n', at + 1)) {
            check(at > 0 && text[at - 1] == '\r', "a written line does not end in CR LF");
        }
        check(text.empty() || text.ends_with("\r\n"), "a written file ends inside a line");
    }
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    static fuzz::FuzzMachine fm;
    return fuzz::guarded([&] {
        fuzz::ByteReader in(data, size);
        const std::uint8_t flags = in.u8();
        std::vector<std::string> options;
        const bool layer2 = flags & 0x01;
        if (layer2) {
            options.push_back("--layer2");
        }
        if (flags & 0x02) {
            options.push_back("--no-log");
        }
        const bool trace = !(flags & 0x04);
        if (!trace) {
            options.push_back("--no-trace");
        }
        if (flags & 0x08) {
            options.push_back("-c");
            // The count byte becomes 1 to 22.
            options.push_back(std::to_string(1 + in.u8() % 22));
        }
        if (flags & 0x10) {
            options.push_back("--trace-mask=" + std::to_string(in.u16()));
        }
        if (flags & 0x20) {
            options.push_back("--data-dir");
            options.push_back(fuzz::data_dir(fm));
        }
        if (flags & 0x40) {
            options.insert(options.end(), {"--black-list", "0190,0137", "--white-list", "01371"});
        }

        // The recorded trace is written as TRACE.TXT in a fresh input directory, apart from the
        // output directory.
        const auto temp = fm.fresh_dir("tmp/input");
        const auto input = temp / "TRACE.TXT";
        fuzz::FuzzMachine::write(input, in.rest_text());
        const auto out = fm.root() / "out";
        // The output directory is removed before each run, so written_files sees only what this
        // run wrote.
        std::filesystem::remove_all(out);

        std::vector<std::string> args = options;
        args.insert(args.end(), {"-o", out.string(), "--", input.string()});
        const fuzz::Run run = fuzz::run_tool(args);

        // Status 2 is a refusal: one line on standard error, starting with the tool's name and
        // ending in its only newline, with no events and no files.
        if (run.status == 2) {
            fuzz::check(run.err.starts_with("vorlund-trace: ") && run.err.ends_with('\n') &&
                            run.err.find('\n') == run.err.size() - 1,
                        "a refusal that is not one line");
            fuzz::check(run.out.empty(), "a refused run printed events");
            fuzz::check(fuzz::written_files(out).empty(), "a refused run wrote files");
            return;
        }
        fuzz::check(run.status == 0, "the offline run ended with neither 0 nor 2");
        fuzz::check(run.err.empty(), "a successful run complained");
        fuzz::check(run.out.empty() || run.out.ends_with('\n'), "the events end inside a line");
        // Output ending in '\n' splits into a last empty part, which the empty check skips.
        for (const std::string_view line : fuzz::split(run.out, '\n')) {
            if (!line.empty()) {
                fuzz::check_event(line);
            }
        }
        fuzz::check_written(out);

        // The trace it wrote, replayed the same way, gives itself again.
        const auto files = fuzz::written_files(out);
        const std::string first = fuzz::FuzzMachine::read(out / "TRACE.TXT");
        // A replay needs exactly one TRACE file and a non-empty TRACE.TXT.
        const bool single_trace =
            std::count_if(files.begin(), files.end(),
                          [](const std::string& name) { return name.starts_with("TRACE"); }) == 1 &&
            !first.empty();
        // Without --layer2 or with --no-trace the written trace is not meant to be replayed this
        // way, so the run ends here.
        if (!layer2 || !trace || !single_trace || first.size() >= fuzz::kMaxTraceFile) {
            return;
        }
        const auto again = fm.root() / "again";
        std::filesystem::remove_all(again);
        args = options;
        // The same options again, with --no-log and a fresh directory, so only the new TRACE.TXT
        // is compared byte for byte with the first.
        args.insert(args.end(),
                    {"--no-log", "-o", again.string(), "--", (out / "TRACE.TXT").string()});
        const fuzz::Run second = fuzz::run_tool(args);
        fuzz::check(second.status == 0, "the run's own trace could not be replayed");
        fuzz::check(fuzz::FuzzMachine::read(again / "TRACE.TXT") == first,
                    "the run's own trace replayed gives another trace");
    });
}
