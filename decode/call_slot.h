#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "decode/fixed_text.h"
#include "lib/controllers.h"
#include "platform/clock.h"

namespace vorlund::decode {

// Calls are kept for controllers 1..kMaxControllers (the limit CAPI shares).
using lib::kMaxControllers;
constexpr int kSlotsPerController = 60;
constexpr int kSlotCount = kMaxControllers * kSlotsPerController;

// The second address octet of a frame to the broadcast TEI 127 (TEI shifted
// left by one, EA bit set): a call offered to every terminal on the line.
constexpr std::uint8_t kBroadcastTei = 0xFF;
// `bearer` before any Bearer capability was seen.
constexpr std::uint8_t kNoBearer = 0xFF;

// Slot states.
constexpr std::uint8_t kStateFree = 0;
constexpr std::uint8_t kStateSetUp = 1;       // new call: ringing or just dialled
constexpr std::uint8_t kStateProceeding = 2;  // dialling, or accepted by the network
constexpr std::uint8_t kStateConnected = 4;   // connected (active) or parked

// B channel from Channel identification.
constexpr std::int32_t kNoChannel = 0;
constexpr std::int32_t kAnyChannel = 3;

// One watched call.
struct CallSlot {
    // The raw second address octet of the frame that last claimed the call.
    std::uint8_t tei = 0;
    // Call reference without its flag bit (0..127).
    std::uint16_t call_reference = 0;
    std::uint8_t state = kStateFree;
    // Connected and not parked.
    bool active = false;
    // The call came in (SETUP to the broadcast TEI); else a terminal here dialled.
    bool incoming = false;
    // The call-end processing is done for this call (sound played, log line
    // written or nothing to write). A log file that could not be opened leaves
    // it clear, so a later clearing message tries the log again.
    bool logged = false;
    // The DISCONNECT came from our own adapter.
    bool local_clear = false;
    // The hangup sound was played for this call: it plays at the first call
    // end only, however often the call-end processing is retried.
    bool hangup_played = false;
    // Called party number, later replaced by the connected number.
    FixedText<30> called_number;
    // Calling party number with "00"/"0" by number type.
    FixedText<30> calling_number;
    FixedText<100> display;
    FixedText<30> redirect_number;
    std::int32_t b_channel = kNoChannel;
    // Information transfer capability (low 5 bits); kNoBearer when none was seen.
    std::uint8_t bearer = kNoBearer;
    // High layer characteristics identification (low 7 bits).
    std::uint8_t hlc = 0;
    // Service code derived from bearer and hlc.
    std::uint8_t service = 0;
    // Supervision timer: seconds value when armed, and its length (0 = none).
    std::uint32_t timer_start = 0;
    std::uint32_t timeout = 0;
    // Seconds value at CONNECT; 0 = never connected.
    std::uint32_t connect_time = 0;
    // Local date and time at SETUP, replaced at CONNECT.
    platform::LocalTime start_time;
    // The call is to be written to the call log at its end.
    bool log_pending = false;
};

// A call seen from this line: the own number is the called number of an
// incoming call and the calling number of an outgoing one; the other party's
// is the opposite one.
inline std::string_view own_number(const CallSlot& slot) {
    return slot.incoming ? slot.called_number.view() : slot.calling_number.view();
}
inline std::string_view other_number(const CallSlot& slot) {
    return slot.incoming ? slot.calling_number.view() : slot.called_number.view();
}

// How notices, log lines and the channel list show the direction.
inline char direction_mark(const CallSlot& slot) {
    return slot.incoming ? '<' : '>';
}

// The own number as the log and the list show it: for a call redirected to
// us followed by '<' and the number it was redirected from.
inline std::string own_number_shown(const CallSlot& slot) {
    std::string own(own_number(slot));
    if (slot.incoming && !slot.redirect_number.empty()) {
        own += '<';
        own += slot.redirect_number.view();
    }
    return own;
}

// The other party as the log and the list show it: for a call we redirected
// followed by '>' and the number it went on to.
inline std::string other_number_shown(const CallSlot& slot) {
    std::string other(other_number(slot));
    if (!slot.incoming && !slot.redirect_number.empty()) {
        other += '>';
        other += slot.redirect_number.view();
    }
    return other;
}

// The controller (1..22) a slot index belongs to.
constexpr int controller_of(int slot_index) {
    return slot_index / kSlotsPerController + 1;
}

// Controller numbers come from the adapter or a recorded file: only 1..22
// have a place in the tables, a trace file and a controller character.
constexpr bool valid_controller(int controller) {
    return controller >= 1 && controller <= kMaxControllers;
}

constexpr bool valid_slot(int slot_index) {
    return slot_index >= 0 && slot_index < kSlotCount;
}

}  // namespace vorlund::decode
