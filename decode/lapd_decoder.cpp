#include "decode/lapd_decoder.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "lib/code_table.h"

namespace vorlund::decode {
namespace {

constexpr std::uint8_t kPollFinalBit = 0x10;
constexpr std::uint8_t kControlRR = 0x01;
constexpr std::uint8_t kControlUI = 0x03;
// Protocol discriminator of Q.931 call control.
constexpr std::uint8_t kCallControl = 0x08;
// Where the layer-3 payload starts (after the call-control discriminator).
constexpr std::size_t kIFramePayload = 5;
constexpr std::size_t kUIFramePayload = 4;

constexpr std::array kFrameLabels = {
    lib::CodeText{0x01, "RR   "}, lib::CodeText{0x03, "UI   "}, lib::CodeText{0x05, "RNR  "},
    lib::CodeText{0x09, "REJ  "}, lib::CodeText{0x0F, "DM   "}, lib::CodeText{0x43, "DISC "},
    lib::CodeText{0x63, "UA   "}, lib::CodeText{0x6F, "SABME"}, lib::CodeText{0x87, "FRMR "},
    lib::CodeText{0xAF, "XID  "},
};
static_assert(lib::sorted_and_unique(kFrameLabels));

constexpr std::string_view kIFrameLabel = "I    ";

// The five-character label of a non-I frame; unknown control octets are
// labelled by their value.
std::string_view frame_label(std::uint8_t control, std::array<char, 6>& own) {
    if (const auto label = lib::text_of(kFrameLabels, control)) {
        return *label;
    }
    std::snprintf(own.data(), own.size(), "%02X   ", control);
    return {own.data(), 5};
}

// True when the payload holds a call reference length octet, the call
// reference it announces and a message type, or announces a length that the
// Q.931 decoder passes over anyway.
bool holds_message_head(std::span<const std::uint8_t> payload) {
    if (payload.empty()) {
        return false;
    }
    const std::size_t reference_length = payload[0];
    return reference_length > 2 || payload.size() >= reference_length + 2;
}

}  // namespace

LapdDecoder::LapdDecoder(LineState& line, TraceWriter& trace, const platform::Clock& clock,
                         const settings::SettingsSwitches& switches, const DecoderHooks& hooks,
                         Q931Decoder& messages)
    : line_(line),
      trace_(trace),
      clock_(clock),
      switches_(switches),
      hooks_(hooks),
      messages_(messages) {}

bool LapdDecoder::decode_frame(int controller, std::span<const std::uint8_t> frame) {
    // A controller number outside 1..22 has no calls, no trace file and no
    // channel lines: its frames are not ours to decode.
    if (!valid_controller(controller) || frame.size() < kMinFrameLength) {
        return false;
    }
    line_.redirect_note.clear();
    line_.redirect_called.clear();
    frame_copy_.assign(frame.begin(), frame.end());
    return decode_lapd(controller, frame_copy_);
}

std::uint32_t LapdDecoder::now_seconds() const {
    return platform::seconds_value(clock_.now());
}

bool LapdDecoder::decode_lapd(int controller, std::span<std::uint8_t> frame) {
    // decode_frame has checked the controller and that the three octets read
    // here are there.
    const std::uint8_t tei = frame[1];

    if ((frame[2] & 0x01) == 0) {
        // An I frame is traced whatever the Layer2 switch says; N(R) and the
        // protocol discriminator are passed over unchecked.
        trace_.trace_frame(controller, frame, kIFrameLabel);
        if (frame.size() <= kIFramePayload || !holds_message_head(frame.subspan(kIFramePayload))) {
            return false;
        }
        messages_.decode_payload(controller, tei, frame.subspan(kIFramePayload));
        return true;
    }

    frame[2] &= static_cast<std::uint8_t>(~kPollFinalBit);
    const std::uint8_t control = frame[2];
    std::array<char, 6> own_label{};
    const std::string_view label = frame_label(control, own_label);

    if (control == kControlUI) {
        line_.last_link_activity = now_seconds();
        bool decoded = false;
        // A UI frame without a discriminator (3 bytes) belongs to no protocol
        // we read, like TEI management.
        if (frame.size() >= kUIFramePayload && frame[3] == kCallControl) {
            trace_.trace_frame(controller, frame, label);
            const auto payload = frame.subspan(kUIFramePayload);
            if (holds_message_head(payload)) {
                messages_.decode_payload(controller, tei, payload);
                decoded = true;
            }
        }
        if (!line_.redirect_note.empty() && hooks_.redirection != nullptr) {
            hooks_.redirection->log_redirection(controller, line_.redirect_note.view(),
                                                line_.redirect_called.view());
        }
        return decoded;
    }

    if (control == kControlRR) {
        line_.last_link_activity = now_seconds();
    }
    if (switches_.layer2) {
        trace_.trace_frame(controller, frame, label);
    }
    return false;
}

}  // namespace vorlund::decode
