/*
 * Keeps the watched calls in one flat vector in which controller c owns indices (c-1)*60 through
 * (c-1)*60+59, and every search walks only that range through find_first, returning the lowest
 * matching index or -1. Lookups by call reference, by state or by channel share this walk, so the
 * first hit in index order wins. Clearing a slot resets its call data but keeps the fields that a
 * later CALL_PROCEEDING still reads. select_for_channel puts a priority order on top of
 * find_channel_call.
 */
#include "decode/call_table.h"

#include <array>

namespace vorlund::decode {
namespace {

// Controller 1 starts at 0, controller 2 at 60 and controller 22 at 1260. Callers check the
// controller first, because 0 or 23 would give -60 or 1320, outside the vector.
int first_index(int controller) {
    return (controller - 1) * kSlotsPerController;
}

// The first slot of the controller that `matches`, or -1.
template <typename Match>
int find_first(const std::vector<CallSlot>& slots, int controller, Match&& matches) {
    // Checked here so that the slots[] reads below never leave the vector.
    if (!valid_controller(controller)) {
        return -1;
    }
    const int first = first_index(controller);
    for (int index = first; index < first + kSlotsPerController; ++index) {
        if (matches(slots[static_cast<std::size_t>(index)])) {
            return index;
        }
    }
    return -1;
}

}  // namespace

CallTable::CallTable() : slots_(kSlotCount) {
    for (int index = 0; index < kSlotCount; ++index) {
        clear_slot(index);
    }
}

int CallTable::find_call(int controller, std::uint16_t call_reference, std::uint8_t tei) const {
    return find_first(slots_, controller, [&](const CallSlot& s) {
        // A slot offered to the broadcast TEI matches any TEI octet, so whichever terminal answers
        // an incoming call finds that offer.
        return s.state != kStateFree && s.call_reference == call_reference &&
               (s.tei == tei || s.tei == kBroadcastTei);
    });
}

int CallTable::find_free(int controller) const {
    return find_first(slots_, controller, [](const CallSlot& s) { return s.state == kStateFree; });
}

int CallTable::find_parked(int controller) const {
    return find_first(slots_, controller,
                      [](const CallSlot& s) { return s.state == kStateConnected && !s.active; });
}

int CallTable::reset_controller(int controller) {
    if (!valid_controller(controller)) {
        return -1;
    }
    const int first = first_index(controller);
    for (int index = first; index < first + kSlotsPerController; ++index) {
        clear_slot(index);
    }
    return first;
}

int CallTable::find_channel_call(int controller, std::int32_t channel, std::uint8_t state) const {
    return find_first(slots_, controller, [&](const CallSlot& s) {
        return s.state == state && s.b_channel == channel;
    });
}

void CallTable::drop_offers(int controller, std::int32_t channel) {
    if (!valid_controller(controller)) {
        return;
    }
    const int first = first_index(controller);
    for (int index = first; index < first + kSlotsPerController; ++index) {
        const CallSlot& s = slot(index);
        // Only unanswered broadcast offers on this channel are freed; a slot already claimed by a
        // terminal's own TEI stays.
        if (s.b_channel == channel && s.state == kStateSetUp && s.tei == kBroadcastTei) {
            clear_slot(index);
        }
    }
}

void CallTable::clear_slot(int index) {
    CallSlot& s = slot(index);
    s.state = kStateFree;
    s.timeout = 0;
    s.local_clear = false;
    s.called_number.clear();
    s.calling_number.clear();
    s.display.clear();
    s.redirect_number.clear();
    s.b_channel = kNoChannel;
    s.connect_time = 0;
    s.logged = false;
    s.hangup_played = false;
    s.hlc = 0;
    s.bearer = kNoBearer;
    s.service = 0;
    s.log_pending = false;
}

ChannelSelection CallTable::select_for_channel(int controller, std::int32_t channel) const {
    struct Search {
        std::uint8_t state;
        bool on_channel;  // else: a call without a channel
    };
    static constexpr std::array kOrder = {
        Search{kStateConnected, true},  Search{kStateConnected, false},
        Search{kStateProceeding, true}, Search{kStateProceeding, false},
        Search{kStateSetUp, true},      Search{kStateSetUp, false},
    };
    for (const Search& search : kOrder) {
        // A pass without a channel looks for kNoChannel. For example, given a set-up call on
        // channel 1 and a proceeding call with no channel, the proceeding one wins because pass 4
        // comes before pass 5.
        const int index =
            find_channel_call(controller, search.on_channel ? channel : kNoChannel, search.state);
        if (index >= 0) {
            return {index, search.state == kStateConnected};
        }
    }
    // When nothing matches, the result is slot -1 with connected false.
    return {};
}

}  // namespace vorlund::decode
