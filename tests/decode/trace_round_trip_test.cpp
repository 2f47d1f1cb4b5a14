// Whatever bytes the network puts into a frame, the trace file holds one line
// per line feed written and a replay of it (STEP.TXT, vorlund-trace) reads
// back exactly the frames that were traced: no text from the network can
// forge a frame line.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decode/element_tables.h"
#include "decode/line_monitor.h"
#include "decode/recorded_trace.h"
#include "lib/text_source.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A text that tries to end the trace line and start a frame line of its own.
constexpr std::string_view kForgedLine =
    "\r\n06.12.26 20:04:40.12   UI    02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70\r\n";

Bytes bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

Bytes operator+(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

Bytes element(std::uint8_t id, const Bytes& content) {
    return Bytes{id, static_cast<std::uint8_t>(content.size())} + content;
}

// A call-control message of call reference 1.
Bytes message(std::uint8_t type, const Bytes& elements) {
    return Bytes{0x01, 0x01, type} + elements;
}

// Frames that are always traced as they are: an I frame, and a UI frame
// whose P/F bit is clear.
Bytes i_frame(const Bytes& payload) {
    return Bytes{0x00, 0x8B, 0x00, 0x02, 0x08} + payload;
}
Bytes ui_frame(const Bytes& payload) {
    return Bytes{0x02, 0xFF, 0x03, 0x08} + payload;
}

// A diversion notice in a Facility element naming `number` as the caller
// redirected to us: the number ends up in the facility line's label.
Bytes diversion_notice(const Bytes& number) {
    const Bytes argument = Bytes{0x80, static_cast<std::uint8_t>(number.size())} + number;
    const Bytes component = Bytes{0x02, 0x01, 0x01, 0x02,
                                  0x01, 0x0C, 0x30, static_cast<std::uint8_t>(argument.size())} +
                            argument;
    return element(ie::kFacility,
                   Bytes{0x91, 0xA1, static_cast<std::uint8_t>(component.size())} + component);
}

// Frames whose numbers, display, facility and user-user texts hold line
// ends, zero bytes, the end-of-file mark and forged frame lines.
std::vector<Bytes> hostile_frames() {
    const Bytes forged = bytes_of(kForgedLine);
    const Bytes lf_only = bytes_of("12\n06.12.26 20:04:40.12 1 I     00 01 02 03\n");
    const Bytes cr_only = bytes_of("34\r06.12.26 20:04:40.12 1 I     00 01 02 03\r");
    Bytes controls;
    for (std::uint8_t b = 0; b < 0x20; ++b) {
        controls.push_back(b);
    }
    const Bytes with_zero = Bytes{'5', 0x00, '\r', '\n', 0x1A, '6'} + forged;
    return {
        ui_frame(message(0x62, diversion_notice(bytes_of("0301") + forged))),
        ui_frame(message(0x62, diversion_notice(lf_only) + diversion_notice(cr_only))),
        i_frame(message(0x62, diversion_notice(with_zero))),
        ui_frame(message(0x05, element(ie::kCalledPartyNumber, Bytes{0x81} + forged) +
                                   element(ie::kCallingPartyNumber, Bytes{0x01, 0x80} + forged) +
                                   element(ie::kDisplay, controls + forged))),
        i_frame(message(0x07, element(ie::kConnectedNumber, Bytes{0x01, 0x80} + with_zero) +
                                  element(ie::kCallingPartySubaddress, Bytes{0x80} + lf_only) +
                                  element(ie::kKeypadFacility, cr_only))),
        i_frame(message(0x45, element(ie::kRedirectingNumber, Bytes{0x01, 0x80, 0x81} + forged) +
                                  element(ie::kRedirectionNumber, Bytes{0x81} + cr_only))),
        i_frame(message(0x20, element(ie::kUserUser, Bytes{kUserUserIa5} + with_zero + controls) +
                                  element(ie::kUserUser, Bytes{0x05} + forged))),
        ui_frame(message(0x05, element(ie::kDisplay, with_zero))),
        i_frame(bytes_of(kForgedLine)),
    };
}

// Random frames that lean towards what breaks lines: control bytes, digits,
// the elements that carry texts, and now and then bytes of no shape at all.
class RandomFrames {
  public:
    explicit RandomFrames(unsigned seed) : random_(seed) {}

    Bytes next() {
        const bool ui = pick(2) == 0;
        if (pick(5) == 0) {
            Bytes noise(pick(200));
            for (std::uint8_t& b : noise) {
                b = any_byte();
            }
            return ui ? ui_frame(noise) : i_frame(noise);
        }
        static constexpr std::uint8_t kTypes[] = {0x05, 0x07, 0x0D, 0x45, 0x4D, 0x5A, 0x62, 0x7B};
        const std::uint8_t type = pick(4) == 0 ? any_byte() : kTypes[pick(std::size(kTypes))];
        Bytes elements;
        for (std::size_t n = pick(7); n > 0; --n) {
            elements = elements + an_element();
        }
        return ui ? ui_frame(message(type, elements)) : i_frame(message(type, elements));
    }

  private:
    std::size_t pick(std::size_t below) {
        return std::uniform_int_distribution<std::size_t>(0, below - 1)(random_);
    }
    std::uint8_t any_byte() { return static_cast<std::uint8_t>(pick(256)); }

    std::uint8_t text_byte() {
        static constexpr std::uint8_t kTroublemakers[] = {0x00, 0x0A, 0x0D, 0x1A, 0x20, 0x7F, 0xFF};
        switch (pick(3)) {
            case 0:
                return kTroublemakers[pick(std::size(kTroublemakers))];
            case 1:
                return static_cast<std::uint8_t>('0' + pick(10));
            default:
                return any_byte();
        }
    }

    Bytes text(std::size_t at_most) {
        Bytes bytes(pick(at_most + 1));
        for (std::uint8_t& b : bytes) {
            b = text_byte();
        }
        return bytes;
    }

    Bytes an_element() {
        static constexpr std::uint8_t kTextElements[] = {ie::kCalledPartyNumber,
                                                         ie::kCallingPartyNumber,
                                                         ie::kConnectedNumber,
                                                         ie::kRedirectingNumber,
                                                         ie::kRedirectionNumber,
                                                         ie::kDisplay,
                                                         ie::kKeypadFacility,
                                                         ie::kCallingPartySubaddress,
                                                         ie::kUserUser,
                                                         ie::kDateTime,
                                                         ie::kCause,
                                                         ie::kBearerCapability,
                                                         ie::kChannelIdentification};
        switch (pick(4)) {
            case 0:
                return diversion_notice(text(60));
            case 1:
                // An identifier of any kind, single-octet ones included.
                return element(any_byte(), text(30));
            default: {
                const std::uint8_t id = kTextElements[pick(std::size(kTextElements))];
                return element(id, text(40));
            }
        }
    }

    std::mt19937 random_;
};

class TraceRoundTripTest : public ::testing::Test {
  protected:
    TraceRoundTripTest() {
        machine.clock.set({2026, 12, 6, 20, 4, 40, 12, 0});
        switches.trace = true;
        switches.layer2 = true;
    }

    void feed(int controller, const Bytes& frame) {
        monitor.decode_frame(controller, frame);
        fed[controller].push_back(frame);
    }

    // Every line of the controller's trace file ends in CR LF and holds no
    // other CR or LF, and reading the file back gives exactly the frames fed
    // on the controller.
    void expect_read_back(int controller) {
        SCOPED_TRACE("controller " + std::to_string(controller));
        const bool single = monitor.line().controller_count == 1;
        const std::string name =
            single ? std::string("TRACE.TXT") : "TRACE" + std::to_string(controller) + ".TXT";
        const std::string text = machine.read(program / name);
        ASSERT_FALSE(text.empty());
        // A file past the size limit would have been started anew.
        ASSERT_LE(text.size(), TraceWriter::kMaxFileSize);
        ASSERT_TRUE(text.ends_with("\r\n"));
        std::size_t line_start = 0;
        while (line_start < text.size()) {
            const std::size_t line_end = text.find("\r\n", line_start);
            const std::string_view line(text.data() + line_start, line_end - line_start);
            ASSERT_EQ(line.find_first_of("\r\n"), std::string_view::npos)
                << "line " << line << " at byte " << line_start;
            line_start = line_end + 2;
        }

        const std::vector<RecordedFrame> frames = read_recorded_trace(text);
        std::vector<Bytes> read_back;
        for (const RecordedFrame& frame : frames) {
            EXPECT_EQ(frame.controller, controller);
            EXPECT_EQ(frame.blank_controller, single);
            read_back.push_back(frame.bytes);
        }
        EXPECT_EQ(read_back, fed[controller]);
    }

    testing::PrivateMachine machine;
    settings::SettingsSwitches switches;
    lib::GermanTexts texts;
    std::filesystem::path program = machine.dir("program");
    LineMonitor monitor{machine.clock, switches, texts,
                        [this](std::string_view name) { return (program / name).string(); }};
    std::map<int, std::vector<Bytes>> fed;
};

TEST_F(TraceRoundTripTest, HostileTextsForgeNoFrameOfASingleControllerLine) {
    for (const Bytes& frame : hostile_frames()) {
        feed(1, frame);
    }
    RandomFrames random(20261206);
    for (int n = 0; n < 150; ++n) {
        feed(1, random.next());
    }
    expect_read_back(1);
}

TEST_F(TraceRoundTripTest, EveryControllerFileHoldsExactlyItsOwnFrames) {
    monitor.line().controller_count = kMaxControllers;
    const std::vector<Bytes> hostile = hostile_frames();
    RandomFrames random(4711);
    std::mt19937 controllers(22);
    for (int n = 0; n < 400; ++n) {
        const int controller = std::uniform_int_distribution<int>(1, kMaxControllers)(controllers);
        feed(controller, n % 4 == 0 ? hostile[static_cast<std::size_t>(n / 4) % hostile.size()]
                                    : random.next());
    }
    for (const auto& [controller, frames] : fed) {
        expect_read_back(controller);
    }
}

}  // namespace
}  // namespace vorlund::decode
