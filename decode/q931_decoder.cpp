/*
 * Follows Q.931 call-control messages through the call table. decode_payload reads the call
 * reference and message type and stamps the message with the current seconds value. decode_message
 * then finds the controller's slot for that call reference and TEI, traces the message line, and
 * dispatches on the type to a handler that updates the slot's state, supervision timer and sounds.
 * The element tracer runs only when the handler returns true. When no slot is free, a slot is
 * usually taken by resetting the controller's calls. end_call plays the hangup sound once per call
 * and logs the call until the log accepts it.
 */
#include "decode/q931_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "lib/code_table.h"

namespace vorlund::decode {
namespace {

// Only these types change a call; every other type is traced without touching the call table.
enum MessageType : std::uint8_t {
    kCallProceeding = 0x02,
    kSetup = 0x05,
    kConnect = 0x07,
    kSetupAck = 0x0D,
    kConnectAck = 0x0F,
    kSuspendAck = 0x2D,
    kResumeAck = 0x2E,
    kDisconnect = 0x45,
    kRelease = 0x4D,
    kReleaseComplete = 0x5A,
};

// The trace names of the message types, each 17 characters.
constexpr std::array kMessageNames = {
    lib::CodeText{0x01, "ALERTING         "}, lib::CodeText{0x02, "CALL_PROCEEDING  "},
    lib::CodeText{0x03, "PROGRESS         "}, lib::CodeText{0x05, "SETUP            "},
    lib::CodeText{0x07, "CONNECT          "}, lib::CodeText{0x0D, "SETUP_ACK        "},
    lib::CodeText{0x0F, "CONNECT_ACK      "}, lib::CodeText{0x20, "USER_INFO        "},
    lib::CodeText{0x21, "SUSPEND_REJECT   "}, lib::CodeText{0x22, "RESUME_REJECT    "},
    lib::CodeText{0x24, "HOLD             "}, lib::CodeText{0x25, "SUSPEND          "},
    lib::CodeText{0x26, "RESUME           "}, lib::CodeText{0x28, "HOLD_ACK         "},
    lib::CodeText{0x2D, "SUSPEND_ACK      "}, lib::CodeText{0x2E, "RESUME_ACK       "},
    lib::CodeText{0x31, "RETRIEVE         "}, lib::CodeText{0x33, "RETRIEVE_ACK     "},
    lib::CodeText{0x45, "DISCONNECT       "}, lib::CodeText{0x46, "RESTART          "},
    lib::CodeText{0x4D, "RELEASE          "}, lib::CodeText{0x4E, "RESTART_ACK      "},
    lib::CodeText{0x5A, "RELEASE_COMPLETE "}, lib::CodeText{0x62, "FACILITY         "},
    lib::CodeText{0x6E, "NOTIFY           "}, lib::CodeText{0x75, "STATUS_ENQUIRY   "},
    lib::CodeText{0x79, "CONGESTIONCONTROL"}, lib::CodeText{0x7B, "INFORMATION      "},
    lib::CodeText{0x7D, "STATUS           "},
};
// The build fails unless the names stay sorted by code with no duplicate code.
static_assert(lib::sorted_and_unique(kMessageNames));

// Supervision times in seconds.
constexpr std::uint32_t kCallSetupTimeout = 30;
// Armed at DISCONNECT so that a lost RELEASE still lets sweep free the slot.
constexpr std::uint32_t kClearingTimeout = 30;
// Armed at SUSPEND_ACK: a parked call that is not resumed within this time is ended by sweep.
constexpr std::uint32_t kParkedTimeout = 180;

// Only the low seven bits are kept, so both directions of a call match one slot. Example: one
// octet 0x85 gives 0x05. Two octets 0x80 0x05 give 0x8005, then 0x05.
constexpr std::uint8_t kCallReferenceMask = 0x7F;

struct MessageHead {
    std::uint16_t call_reference = 0;
    std::uint8_t type = 0;
    std::span<const std::uint8_t> elements;
};

// The call reference (flag bit removed), the message type and the elements;
// none for a call reference length other than 0, 1 or 2 or a payload too
// short for them.
std::optional<MessageHead> read_head(std::span<const std::uint8_t> payload) {
    if (payload.empty()) {
        return std::nullopt;
    }
    const std::size_t reference_length = payload[0];
    // Example: payload 01 85 05 has length 1 and needs at least 3 bytes; the type is payload[2]
    // and the elements start at payload[3]. With length 0 the type is payload[1].
    if (reference_length > 2 || payload.size() < reference_length + 2) {
        return std::nullopt;
    }
    unsigned reference = 0;
    for (std::size_t i = 1; i <= reference_length; ++i) {
        reference = reference * 256 + payload[i];
    }
    return MessageHead{static_cast<std::uint16_t>(reference & kCallReferenceMask),
                       payload[reference_length + 1], payload.subspan(reference_length + 2)};
}

std::string_view message_name(std::uint8_t type, std::array<char, 18>& own) {
    if (const auto name = lib::text_of(kMessageNames, type)) {
        return *name;
    }
    // An unknown type gets a label padded to the same 17 characters. The 18-byte buffer leaves
    // room for snprintf's terminator.
    std::snprintf(own.data(), own.size(), "Q931(%02X)         ", type);
    return {own.data(), 17};
}

// Empties what a slot knew of an earlier call when a new call takes it.
void begin_call(CallSlot& slot) {
    // The state, TEI, call reference and timers are not reset here; the handlers that call this
    // set those themselves.
    slot.called_number.clear();
    slot.calling_number.clear();
    slot.display.clear();
    slot.connect_time = 0;
    slot.logged = false;
    slot.hangup_played = false;
    slot.b_channel = kNoChannel;
}

// Makes the slot the call of this TEI octet and call reference.
void claim(CallSlot& slot, std::uint8_t tei, std::uint16_t call_reference) {
    slot.tei = tei;
    slot.call_reference = call_reference;
}

}  // namespace

Q931Decoder::Q931Decoder(LineState& line, TraceWriter& trace, platform::Clock& clock,
                         const settings::SettingsSwitches& switches, const lib::TextSource& texts,
                         const DecoderHooks& hooks)
    : line_(line),
      trace_(trace),
      clock_(clock),
      switches_(switches),
      hooks_(hooks),
      store_(line, clock, switches, hooks),
      tracer_(line, trace, texts) {}

void Q931Decoder::decode_payload(int controller, std::uint8_t tei,
                                 std::span<const std::uint8_t> payload) {
    const std::optional<MessageHead> head = read_head(payload);
    if (!head || !valid_controller(controller)) {
        return;
    }
    decode_message(Message{controller, tei, head->call_reference, head->type, head->elements,
                           platform::seconds_value(clock_.now())});
}

void Q931Decoder::decode_message(const Message& message) {
    const int found =
        line_.calls.find_call(message.controller, message.call_reference, message.tei);
    trace_message_line(message);
    if (follow_call(message, found)) {
        tracer_.trace_elements(message.controller, message.elements);
    }
}

void Q931Decoder::trace_message_line(const Message& message) {
    if (!trace_.enabled(message.controller)) {
        return;
    }
    std::array<char, 18> own_name{};
    const std::string_view name = message_name(message.type, own_name);
    std::array<char, 100> text{};
    const int length = std::snprintf(text.data(), text.size(), "%.*s TEI=%02X CallRef=%02X",
                                     static_cast<int>(name.size()), name.data(), message.tei,
                                     message.call_reference);
    // snprintf returns the length it wanted, or a negative value on error. Clamping to the buffer
    // keeps the view inside the written bytes.
    const auto written =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), text.size() - 1);
    trace_.trace_message(message.controller, std::string_view(text.data(), written));
}

// The result decides whether the elements are traced. It is false only when a SETUP or
// connect-type message found no slot to take, or a SUSPEND_ACK matched no call.
bool Q931Decoder::follow_call(const Message& message, int found) {
    switch (message.type) {
        case kSetup:
            return setup(message, found);
        case kSetupAck:
            return setup_ack(message, found);
        case kCallProceeding:
            return call_proceeding(message, found);
        case kConnect:
        case kConnectAck:
            return connect(message, found);
        case kSuspendAck:
            return suspend_ack(message, found);
        case kResumeAck:
            return resume_ack(message, found);
        case kDisconnect:
            return disconnect(message, found);
        case kRelease:
        case kReleaseComplete:
            return release(message, found);
        default:
            return true;
    }
}

bool Q931Decoder::setup(const Message& message, int found) {
    // A SETUP for a known call reuses its slot. With no free slot the message stays without a call
    // and its elements go untraced.
    const int index = found >= 0 ? found : line_.calls.find_free(message.controller);
    if (index < 0) {
        return false;
    }
    CallSlot& slot = line_.calls.slot(index);
    begin_call(slot);
    claim(slot, message.tei, message.call_reference);
    // A SETUP on the broadcast TEI is offered to the line and so counts as incoming; any other TEI
    // means one of the terminals is dialling out.
    slot.incoming = message.tei == kBroadcastTei;
    if (slot.incoming) {
        play_sound(switches_, hooks_, "klingeln.wav");
    }
    arm_setup_timer(slot, message.now);
    slot.state = kStateSetUp;
    slot.start_time = clock_.now();
    slot.log_pending = true;
    store_.store_elements(slot, message.elements);
    // The second argument is true only here, for a new call's notice; CONNECT passes false.
    show_notice(index, true);
    return true;
}

CallSlot* Q931Decoder::found_or_taken(const Message& message, int found) {
    // take_slot can reset the controller's calls when none is free, so taking a slot may drop
    // other calls.
    const int index = found >= 0 ? found : take_slot(message.controller);
    return index >= 0 ? &line_.calls.slot(index) : nullptr;
}

void Q931Decoder::arm_setup_timer(CallSlot& slot, std::uint32_t now) {
    slot.timer_start = now;
    slot.timeout = kCallSetupTimeout;
}

bool Q931Decoder::setup_ack(const Message& message, int found) {
    const bool known = found >= 0;
    CallSlot* const taken = found_or_taken(message, found);
    if (taken == nullptr) {
        return false;
    }
    CallSlot& slot = *taken;
    // A slot that did not hold this call is emptied first and treated as an outgoing call.
    if (!known) {
        begin_call(slot);
        slot.incoming = false;
    }
    claim(slot, message.tei, message.call_reference);
    arm_setup_timer(slot, message.now);
    slot.state = kStateProceeding;
    store_.store_elements(slot, message.elements);
    play_sound(switches_, hooks_, "ruf.wav");
    return true;
}

bool Q931Decoder::call_proceeding(const Message& message, int found) {
    const bool known = found >= 0;
    CallSlot* const taken = found_or_taken(message, found);
    if (taken == nullptr) {
        return false;
    }
    CallSlot& slot = *taken;
    // A call found keeps its state (an outgoing call set up by SETUP stays in
    // state 1); a slot just taken becomes this call, whatever call reference
    // it held before.
    if (!known) {
        slot.call_reference = message.call_reference;
        slot.incoming = false;
        slot.state = kStateProceeding;
        slot.tei = message.tei;
    }
    arm_setup_timer(slot, message.now);
    store_.store_elements(slot, message.elements);
    play_sound(switches_, hooks_, "ruf.wav");
    return true;
}

bool Q931Decoder::connect(const Message& message, int found) {
    const int index = found >= 0 ? found : take_slot(message.controller);
    if (index < 0) {
        return false;
    }
    CallSlot& slot = line_.calls.slot(index);
    slot.connect_time = message.now;
    claim(slot, message.tei, message.call_reference);
    // Supervision stops for a connected call; only DISCONNECT or SUSPEND_ACK arm a timer again.
    slot.timeout = 0;
    slot.state = kStateConnected;
    slot.active = true;
    // An answered call is logged with its connect time.
    slot.start_time = clock_.now();
    slot.log_pending = true;
    store_.store_elements(slot, message.elements);
    play_sound(switches_, hooks_, "connect.wav");
    show_notice(index, false);
    return true;
}

bool Q931Decoder::suspend_ack(const Message& message, int found) {
    // A SUSPEND_ACK for an unknown call is neither followed nor has its elements traced.
    if (found < 0) {
        return false;
    }
    CallSlot& slot = line_.calls.slot(found);
    // The call stays connected but inactive while parked. Its B channel is kept for a later
    // RESUME_ACK.
    slot.state = kStateConnected;
    slot.active = false;
    slot.call_reference = message.call_reference;
    slot.timeout = kParkedTimeout;
    slot.timer_start = message.now;
    store_.store_elements(slot, message.elements);
    play_sound(switches_, hooks_, "klingeln.wav");
    return true;
}

bool Q931Decoder::resume_ack(const Message& message, int found) {
    // A call resumed under a new call reference is the controller's parked one.
    int index = found >= 0 ? found : line_.calls.find_parked(message.controller);
    // With neither a matching nor a parked call, a slot is taken as for CONNECT.
    index = index >= 0 ? index : take_slot(message.controller);
    if (index < 0) {
        return false;
    }
    CallSlot& slot = line_.calls.slot(index);
    claim(slot, message.tei, message.call_reference);
    slot.state = kStateConnected;
    slot.active = true;
    slot.timeout = 0;
    store_.store_elements(slot, message.elements);
    play_sound(switches_, hooks_, "connect.wav");
    return true;
}

bool Q931Decoder::disconnect(const Message& message, int found) {
    if (found < 0) {
        // A DISCONNECT of an unknown call is still traced in full.
        return true;
    }
    CallSlot& slot = line_.calls.slot(found);
    // Only the terminal that has the call ends it; the others' clearing of
    // an offered call still shows its reason.
    if (slot.tei == message.tei) {
        // A local clear means the frame came from our own adapter; the completion hook reads this
        // flag.
        if (line_.frame_sent_locally) {
            slot.local_clear = true;
        }
        // Logging already at DISCONNECT means sweep or RELEASE later only free the slot, because
        // logged stops a second log line.
        if (!slot.logged) {
            end_call(found);
        }
        slot.active = false;
        slot.timer_start = message.now;
        slot.timeout = kClearingTimeout;
    }
    // The reason is shown for every terminal's DISCONNECT of a known call, even when another TEI
    // holds the call.
    if (hooks_.completion != nullptr) {
        hooks_.completion->show_disconnect(found, message.elements);
    }
    return true;
}

bool Q931Decoder::release(const Message& message, int found) {
    // A RELEASE from a terminal other than the one holding the call leaves the call in place.
    if (found < 0 || line_.calls.slot(found).tei != message.tei) {
        return true;
    }
    CallSlot& slot = line_.calls.slot(found);
    if (!slot.logged) {
        end_call(found);
    }
    // RELEASE_COMPLETE frees the call without showing a reason.
    if (message.type == kRelease && hooks_.completion != nullptr) {
        hooks_.completion->show_disconnect(found, message.elements);
    }
    // Other offers of the same B channel on this controller are dropped along with the call.
    if (slot.b_channel != kNoChannel) {
        line_.calls.drop_offers(message.controller, slot.b_channel);
    }
    line_.calls.clear_slot(found);
    return true;
}

void Q931Decoder::end_call(int index) {
    // The index comes from outside too, through LineMonitor::end_call, so an out-of-range slot is
    // ignored.
    if (!valid_slot(index)) {
        return;
    }
    CallSlot& slot = line_.calls.slot(index);
    if (!slot.hangup_played) {
        slot.hangup_played = true;
        play_sound(switches_, hooks_, "hangup.wav");
    }
    // Without a call log there is nothing more to do for the call.
    slot.logged = hooks_.completion == nullptr || hooks_.completion->log_call(index);
}

int Q931Decoder::take_slot(int controller) {
    const int free = line_.calls.find_free(controller);
    // With no free slot, the slot index that reset_controller returns is used.
    return free >= 0 ? free : line_.calls.reset_controller(controller);
}

void Q931Decoder::show_notice(int index, bool check) {
    // Without a watch hook neither the call check nor the status line is updated.
    if (hooks_.watch != nullptr) {
        hooks_.watch->check_call(index, check);
        show_status(line_, hooks_);
    }
}

}  // namespace vorlund::decode
