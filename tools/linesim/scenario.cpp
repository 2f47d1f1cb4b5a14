/*
 * Turns scenario text into an ordered list of ScenarioEvent values for the simulated adapter, or
 * into the first failing line and the reason it fails. ScenarioParser walks the text line by line.
 * Comment lines are skipped, indented lines are appended to the open frame block, and '!' lines go
 * through parse_directive and the Directive word reader. Any other line starts a new frame block.
 * A block is decoded by decode::read_recorded_trace only when the next frame line, a directive or
 * the end of the text closes it, so an injected indication always lands after the frame above it.
 * Every failure travels as a DirectiveError exception, which parse catches once.
 */
#include "tools/linesim/scenario.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "decode/recorded_trace.h"
#include "platform/clock.h"

namespace vorlund::tools::linesim {
namespace {

// Zero-based offset of the trace mark in the first line of a frame block; finish_block reads it
// only when that line is longer than this.
constexpr std::size_t kMarkColumn = 22;
// The low seven bits of an address hold the controller; address() refuses bit 0x80 separately, so
// a controller can be at most 127.
constexpr std::uint32_t kControllerMask = 0x7F;
// The longest B3 data block and !WAIT a scenario may ask for.
constexpr std::size_t kMaxB3Data = 2048;
// One day in milliseconds.
constexpr std::uint32_t kMaxWaitMs = 24u * 3600u * 1000u;
// The longest called or calling number that Directive::digits accepts.
constexpr std::size_t kMaxDigits = 30;
// The longest frame a 16-bit length can announce, with its header: enough for
// any broken frame a test wants to send.
constexpr std::size_t kMaxRawBytes = 3 + 0xFFFF;

// Thrown for every parsing failure; ScenarioParser::parse turns it into ParsedScenario::error.
struct DirectiveError {
    std::string text;
};

// Splits on runs of blanks and tabs, so no word is empty; the views point into the scenario text
// and live only as long as that text.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        // find_first_of returns npos after the last word; min clamps it to the line end.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// Accepts decimal, or hexadecimal after a 0x or 0X prefix, and nothing around the digits. "0x1F"
// gives 31, "12a" fails on the leftover 'a', and a value above `max` or beyond 32 bits fails. A
// bare "0x" keeps base 10, parses the 0 and fails on the 'x'.
std::optional<std::uint32_t> parse_number(std::string_view word, std::uint32_t max) {
    int base = 10;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        word.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (ec != std::errc() || end != word.data() + word.size() || word.empty() || value > max) {
        return std::nullopt;
    }
    return value;
}

// Reads one directive word by word: word 0 is the directive name, and every getter takes the index
// of its argument's word. Each failed check throws DirectiveError with `what` naming the argument.
class Directive {
  public:
    Directive(std::vector<std::string_view> words, int controllers)
        : words_(std::move(words)), controllers_(controllers) {}

    bool has(std::size_t index) const { return index < words_.size(); }
    std::string_view word(std::size_t index) const {
        return has(index) ? words_[index] : std::string_view{};
    }

    // A required numeric argument: a missing word and a malformed or too large one give different
    // messages.
    std::uint32_t number(std::size_t index, std::string_view what, std::uint32_t max) const {
        if (!has(index)) {
            throw DirectiveError{std::string(what) + " missing"};
        }
        const auto value = parse_number(words_[index], max);
        if (!value) {
            throw DirectiveError{"bad " + std::string(what) + " '" + std::string(words_[index]) +
                                 "'"};
        }
        return *value;
    }

    // controller (1..n), + 256 * PLCI number (1..255) when `plci`, + 65536 *
    // NCCI number (1..65535) when `ncci`.
    std::uint32_t address(std::size_t index, std::string_view what, bool plci, bool ncci,
                          bool plci_optional = false) const {
        // For example, 0x00030201 (197121) is controller 1, PLCI number 2 and NCCI number 3, and
        // passes only when plci and ncci are both set; 513 (0x201) is a valid PLCI of controller
        // 1. Controller 0, a controller above the --controllers count, or bit 0x80 set is refused.
        const std::uint32_t value = number(index, what, 0xFFFFFFFF);
        const auto controller = static_cast<int>(value & kControllerMask);
        const std::uint32_t plci_part = (value >> 8) & 0xFF;
        const std::uint32_t ncci_part = value >> 16;
        if ((value & 0x80) != 0 || controller < 1 || controller > controllers_) {
            throw DirectiveError{"no controller " + std::to_string(controller) + " in " +
                                 std::string(what) + " '" + std::string(words_[index]) + "'"};
        }
        // A part that is not asked for must be zero, so a PLCI given where a bare controller is
        // wanted fails. With plci_optional, as for !INFO_IND, both a controller and a PLCI pass.
        const bool plci_ok = plci ? plci_part != 0 || plci_optional : plci_part == 0;
        const bool ncci_ok = ncci ? ncci_part != 0 : ncci_part == 0;
        if (!plci_ok || !ncci_ok) {
            throw DirectiveError{"bad " + std::string(what) + " '" + std::string(words_[index]) +
                                 "'"};
        }
        return value;
    }

    // Optional: an absent word or "-" gives an empty string; otherwise up to kMaxDigits characters
    // from 0-9, '*' and '#'.
    std::string digits(std::size_t index, std::string_view what) const {
        if (!has(index) || words_[index] == "-") {
            return {};
        }
        const std::string_view word = words_[index];
        if (word.size() > kMaxDigits || word.find_first_not_of("0123456789*#") != word.npos) {
            throw DirectiveError{"bad " + std::string(what) + " '" + std::string(word) + "'"};
        }
        return std::string(word);
    }

    // Takes every word from `index` to the end, each exactly two hex digits ("0a" or "FF", never
    // "a"), so directives that carry bytes need no at_most. The byte count is checked only after
    // all words are parsed, so a bad byte is reported before an overlong list.
    Bytes hex_from(std::size_t index, std::size_t max) const {
        Bytes bytes;
        for (std::size_t i = index; i < words_.size(); ++i) {
            const std::string_view word = words_[i];
            std::uint8_t value = 0;
            const auto [end, ec] =
                std::from_chars(word.data(), word.data() + word.size(), value, 16);
            if (word.size() != 2 || ec != std::errc() || end != word.data() + word.size()) {
                throw DirectiveError{"bad hex byte '" + std::string(word) + "'"};
            }
            bytes.push_back(value);
        }
        if (bytes.size() > max) {
            throw DirectiveError{"more than " + std::to_string(max) + " bytes"};
        }
        return bytes;
    }

    // `count` includes the name word: at_most(3) allows the name and two arguments, and the error
    // names the first extra word.
    void at_most(std::size_t count) const {
        if (words_.size() > count) {
            throw DirectiveError{"unexpected '" + std::string(words_[count]) + "'"};
        }
    }

  private:
    std::vector<std::string_view> words_;
    int controllers_;
};

// Builds one event from a line that starts with '!'; substr(1) drops the '!', so word 0 is the
// name. Optional trailing arguments are read only when present, with the CIP and the reason
// defaulting to 0. Indications keep delay_ms at 0.
ScenarioEvent parse_directive(std::string_view line, int controllers) {
    const Directive d(split_words(line.substr(1)), controllers);
    const std::string_view name = d.word(0);
    ScenarioEvent event;
    // Each 16-bit field is checked against this before its narrowing cast, so the casts below
    // cannot truncate.
    constexpr std::uint32_t kMax16 = 0xFFFF;
    if (name == "CONNECT_IND") {
        event.kind = ScenarioEvent::Kind::kConnectInd;
        event.address = d.address(1, "PLCI", true, false);
        event.cip = static_cast<std::uint16_t>(d.has(2) ? d.number(2, "CIP", kMax16) : 0);
        event.called = d.digits(3, "called number");
        event.calling = d.digits(4, "calling number");
        d.at_most(5);
    } else if (name == "DISCONNECT_IND") {
        event.kind = ScenarioEvent::Kind::kDisconnectInd;
        event.address = d.address(1, "PLCI", true, false);
        event.value = static_cast<std::uint16_t>(d.has(2) ? d.number(2, "reason", kMax16) : 0);
        d.at_most(3);
    } else if (name == "INFO_IND") {
        event.kind = ScenarioEvent::Kind::kInfoInd;
        event.address = d.address(1, "address", true, false, true);
        event.value = static_cast<std::uint16_t>(d.number(2, "info number", kMax16));
        event.bytes = d.hex_from(3, kMaxShortStruct);
    } else if (name == "DATA_B3_IND") {
        event.kind = ScenarioEvent::Kind::kDataB3Ind;
        event.address = d.address(1, "NCCI", true, true);
        event.value = static_cast<std::uint16_t>(d.number(2, "DataHandle", kMax16));
        event.bytes = d.hex_from(3, kMaxB3Data);
    } else if (name == "MANUFACTURER_IND") {
        event.kind = ScenarioEvent::Kind::kManufacturerInd;
        event.address = d.address(1, "controller", false, false);
        // Any 32-bit ManuID is accepted.
        event.manu_id = d.number(2, "ManuID", 0xFFFFFFFF);
        event.bytes = d.hex_from(3, kMaxShortStruct);
    } else if (name == "WAIT") {
        event.kind = ScenarioEvent::Kind::kWait;
        event.delay_ms = d.number(1, "milliseconds", kMaxWaitMs);
        d.at_most(2);
    } else if (name == "RAW") {
        event.kind = ScenarioEvent::Kind::kRaw;
        event.bytes = d.hex_from(1, kMaxRawBytes);
        // SendQueue::push drops empty byte strings, so a !RAW without bytes is refused here.
        if (event.bytes.empty()) {
            throw DirectiveError{"hex bytes missing"};
        }
    } else if (name == "CLOSE") {
        event.kind = ScenarioEvent::Kind::kClose;
        d.at_most(1);
    } else {
        throw DirectiveError{"unknown directive '!" + std::string(name) + "'"};
    }
    return event;
}

// Maps the frame line's mark to the trace type the frame is played with; any other character makes
// finish_block fail.
std::optional<TraceType> trace_type_for(char mark) {
    switch (mark) {
        case '>':
            return TraceType::kFromNetwork;
        case '<':
        case ' ':
            return TraceType::kFromTerminal;
        case 'L':
            return TraceType::kSentLocally;
        default:
            return std::nullopt;
    }
}

// Keeps the parsing state across lines: the open frame block (its text and first line number), the
// line to blame for an error, and the time of the last frame, used for the gaps.
class ScenarioParser {
  public:
    explicit ScenarioParser(int controllers) : controllers_(controllers) {}

    ParsedScenario parse(std::string_view text) {
        // Counts every line, comments and blank lines included, so errors point at the line as it
        // stands in the file.
        int number = 0;
        std::size_t at = 0;
        try {
            while (at < text.size()) {
                std::size_t end = text.find('\n', at);
                if (end == std::string_view::npos) {
                    end = text.size();
                }
                std::string_view line = text.substr(at, end - at);
                // On the last line this moves past the end of the text and ends the loop.
                at = end + 1;
                ++number;
                // A line ending in CR LF loses its CR.
                if (!line.empty() && line.back() == '\r') {
                    line.remove_suffix(1);
                }
                take_line(line, number);
            }
            // Closes a frame block that is still open at the end of the text.
            finish_block();
        } catch (const DirectiveError& e) {
            ParsedScenario failed;
            // error_line_ is set while a directive or a frame block is being parsed, so a block's
            // errors point at its first line, not at the line that closed it. When it is 0, the
            // error belongs to the current line.
            failed.error_line = error_line_ > 0 ? error_line_ : number;
            failed.error = e.text;
            return failed;
        }
        ParsedScenario parsed;
        parsed.scenario = std::move(scenario_);
        return parsed;
    }

  private:
    // Comment lines return before finish_block, so a '#' line between a frame line and its
    // indented continuation keeps the block open. Indented lines join the open block; when no
    // block is open (before the first frame, or right after a directive) they are dropped.
    void take_line(std::string_view line, int number) {
        if (line.empty() || line.front() == '#') {
            return;
        }
        if (line.front() == ' ' || line.front() == '\t') {
            if (block_line_ > 0) {
                block_ += line;
                block_ += '\n';
            }
            return;  // a note before the first frame
        }
        // Any other line closes the open block first, so that block's frame event is queued before
        // a directive that follows it.
        finish_block();
        if (line.front() == '!') {
            // Set before parsing and cleared only on success, so a throw leaves this line as the
            // error line.
            error_line_ = number;
            ScenarioEvent event = parse_directive(line, controllers_);
            event.line = number;
            scenario_.events.push_back(std::move(event));
            error_line_ = 0;
            return;
        }
        block_line_ = number;
        block_.assign(line);
        block_ += '\n';
    }

    // Decodes the open block as exactly one recorded frame and appends a kFrame event. The delay
    // is the gap to the previous frame in hundredths, times 10: frames at 1.25 s and 1.40 s give
    // 15 hundredths, so 150 ms. The first frame gets delay 0, as does a time that goes backwards.
    // Directives between frames leave last_time_ alone.
    void finish_block() {
        if (block_line_ == 0) {
            return;
        }
        error_line_ = block_line_;
        const std::vector<decode::RecordedFrame> frames = decode::read_recorded_trace(block_);
        const std::size_t eol = block_.find('\n');
        // Only the first line of the block is checked for a mark; a first line of 22 characters or
        // fewer yields '\0', which is reported as a bad mark.
        const char mark = eol > kMarkColumn ? block_[kMarkColumn] : '\0';
        if (frames.size() != 1) {
            throw DirectiveError{"not a frame line"};
        }
        const decode::RecordedFrame& frame = frames.front();
        const auto type = trace_type_for(mark);
        if (!type) {
            throw DirectiveError{std::string("bad trace mark '") + mark + "'"};
        }
        if (!frame.time) {
            throw DirectiveError{"bad date or time"};
        }
        if (frame.controller > controllers_) {
            throw DirectiveError{"no controller " + std::to_string(frame.controller)};
        }
        if (frame.bytes.empty()) {
            throw DirectiveError{"no frame bytes"};
        }
        if (frame.bytes.size() > kMaxTraceFrame) {
            throw DirectiveError{"frame longer than " + std::to_string(kMaxTraceFrame) + " bytes"};
        }
        ScenarioEvent event;
        event.kind = ScenarioEvent::Kind::kFrame;
        event.line = block_line_;
        event.address = static_cast<std::uint32_t>(frame.controller);
        event.trace_type = *type;
        event.bytes = frame.bytes;
        const std::int64_t time = platform::hundredths_of(*frame.time);
        if (last_time_) {
            event.delay_ms = std::max<std::int64_t>(0, (time - *last_time_) * 10);
        }
        last_time_ = time;
        scenario_.events.push_back(std::move(event));
        // Resetting block_line_ marks that no block is open, so a second finish_block call does
        // nothing.
        block_line_ = 0;
        block_.clear();
        error_line_ = 0;
    }

    int controllers_;
    Scenario scenario_;
    std::string block_;
    int block_line_ = 0;
    int error_line_ = 0;
    std::optional<std::int64_t> last_time_;
};

}  // namespace

// !WAIT, !RAW and !CLOSE return 0, which means any traced application. For frames the address is
// the bare controller; for indications the mask strips the PLCI and NCCI parts.
int ScenarioEvent::controller() const {
    const bool any = kind == Kind::kWait || kind == Kind::kRaw || kind == Kind::kClose;
    return any ? 0 : static_cast<int>(address & kControllerMask);
}

// Each call uses a fresh parser, so no state carries over between scenarios.
ParsedScenario parse_scenario(std::string_view text, int controllers) {
    return ScenarioParser(controllers).parse(text);
}

}  // namespace vorlund::tools::linesim
