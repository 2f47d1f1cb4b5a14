// The simulated adapter's scenario reader on any text and controller count:
// a scenario or one error naming a line of the text, never both; events in
// line order, each within the adapter's controllers and limits; and every
// event's indication as the simulator builds it carries its own length.
//
// Input: a byte for the controller count (1-127), then the scenario text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "tools/linesim/capi_wire.h"
#include "tools/linesim/scenario.h"

namespace vorlund::fuzz {
namespace {

using tools::linesim::Bytes;
using tools::linesim::ScenarioEvent;
namespace wire = tools::linesim;

// Application id written into every indication; the header check expects it at byte 2.
constexpr std::uint16_t kApplId = 1;
// The length a DATA_B3_IND's length field must hold, the part before its data; the whole message
// must be these 22 bytes plus the data bytes.
constexpr std::size_t kDataB3Length = 22;

// Counts newline bytes plus one, so "" has 1 line and "a\nb\n" has 3; event lines and error lines
// must fall within 1 to this count.
int line_count(std::string_view text) {
    int lines = 1;
    for (const char c : text) {
        lines += c == '\n';
    }
    return lines;
}

// Reads the first two bytes as a little-endian 16-bit length, so 0x1A 0x00 gives 26; a message
// shorter than two bytes gives 0.
std::size_t length_field(const Bytes& message) {
    return message.size() < 2 ? 0 : message[0] | (std::size_t{message[1]} << 8);
}

// The event's indication as the simulated adapter sends it; its length
// field counts the whole message (DATA_B3_IND: the message before its data).
void check_indication(const ScenarioEvent& event, std::uint16_t number) {
    using Kind = ScenarioEvent::Kind;
    Bytes message;
    // Left at 0 for every kind but DATA_B3_IND, where 0 means the length field must equal the
    // whole message size.
    std::size_t expected_length = 0;
    switch (event.kind) {
        case Kind::kFrame:
            message = wire::avm_trace_indication(kApplId, number, event.address, event.trace_type,
                                                 event.bytes);
            break;
        case Kind::kConnectInd:
            message = wire::connect_indication(kApplId, number, event.address, event.cip,
                                               event.called, event.calling);
            break;
        case Kind::kDisconnectInd:
            message = wire::disconnect_indication(kApplId, number, event.address, event.value);
            break;
        case Kind::kInfoInd:
            message =
                wire::info_indication(kApplId, number, event.address, event.value, event.bytes);
            break;
        case Kind::kDataB3Ind:
            message =
                wire::data_b3_indication(kApplId, number, event.address, event.value, event.bytes);
            expected_length = kDataB3Length;
            check(message.size() == kDataB3Length + event.bytes.size(),
                  "DATA_B3_IND without exactly its data after it");
            break;
        case Kind::kManufacturerInd:
            message = wire::manufacturer_indication(kApplId, number, event.address, event.manu_id,
                                                    event.bytes);
            break;
        // Kinds without an indication of their own are left unchecked.
        default:
            return;
    }
    check(length_field(message) == (expected_length ? expected_length : message.size()),
          "an indication's length field does not count the message");
    // At least kHeaderLength bytes, the application id at byte 2 and the low byte of the message
    // number at byte 6; a number of 300 must show 44 there.
    check(message.size() >= wire::kHeaderLength && message[2] == kApplId &&
              message[6] == (number & 0xFF),
          "an indication without its header");
    check(!wire::describe_message(message).empty(), "an indication that cannot be described");
}

// Controller 0 is allowed for every kind except frames, which need at least controller 1, one to
// kMaxTraceFrame bytes and trace type 2, 4 or 8; connect indications keep both digit strings
// within 30 characters.
void check_event(const ScenarioEvent& event, int controllers, int lines) {
    using Kind = ScenarioEvent::Kind;
    check(event.line >= 1 && event.line <= lines, "an event of a line the text does not have");
    check(event.controller() >= 0 && event.controller() <= controllers,
          "an event of a controller the adapter lacks");
    check(event.delay_ms >= 0, "an event waits a negative time");
    if (event.kind == Kind::kFrame) {
        check(event.controller() >= 1, "a frame of no controller");
        check(!event.bytes.empty() && event.bytes.size() <= wire::kMaxTraceFrame,
              "a frame without bytes or longer than an indication carries");
        const auto type = static_cast<int>(event.trace_type);
        check(type == 2 || type == 4 || type == 8, "a frame of an unknown trace type");
    }
    if (event.kind == Kind::kConnectInd) {
        check(event.called.size() <= 30 && event.calling.size() <= 30,
              "a connect indication's digits longer than allowed");
    }
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    return fuzz::guarded([&] {
        fuzz::ByteReader in(data, size);
        // Maps any byte to 1 to 127: 0 gives 1, 126 gives 127 and 127 gives 1 again.
        const int controllers = 1 + in.u8() % 127;
        const std::string_view text = in.rest_text();
        const int lines = fuzz::line_count(text);

        const auto parsed = tools::linesim::parse_scenario(text, controllers);
        if (!parsed.scenario) {
            fuzz::check(!parsed.error.empty(), "a refused scenario without a reason");
            fuzz::check(parsed.error_line >= 1 && parsed.error_line <= lines,
                        "a refused scenario names a line it does not have");
            return;
        }
        fuzz::check(parsed.error.empty() && parsed.error_line == 0,
                    "a scenario read with an error");
        // Starting from 0, the first event's line must be at least 1 and each later one strictly
        // greater, so no two events may share a line.
        int previous_line = 0;
        // Each event gets the next message number, 0, 1, 2 and so on; the 16-bit counter wraps
        // after 65535.
        std::uint16_t number = 0;
        for (const auto& event : parsed.scenario->events) {
            fuzz::check(event.line > previous_line, "events out of line order");
            previous_line = event.line;
            fuzz::check_event(event, controllers, lines);
            fuzz::check_indication(event, number++);
        }
    });
}
