#pragma once

#include <cstdint>
#include <vector>

#include "decode/call_slot.h"

namespace vorlund::decode {

// The slot a B channel shows, and whether that call is connected.
struct ChannelSelection {
    int slot = -1;
    bool connected = false;
};

// The calls being watched: 60 slots for each of the 22 controllers, made once
// and never resized. Every operation looks only at the given controller's
// slots, in index order, and the first hit wins; controller numbers outside
// 1..22 find nothing (-1).
class CallTable {
  public:
    CallTable();

    CallSlot& slot(int index) { return slots_[static_cast<std::size_t>(index)]; }
    const CallSlot& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }

    // The call with this call reference, claimed by the frame's TEI octet or
    // offered to all terminals (tei 0xFF: whichever terminal answers matches).
    int find_call(int controller, std::uint16_t call_reference, std::uint8_t tei) const;
    int find_free(int controller) const;
    // A parked call: connected state, not active.
    int find_parked(int controller) const;
    // Clears all of the controller's slots; the controller's first slot index
    // (-1 for a bad controller).
    int reset_controller(int controller);
    int find_channel_call(int controller, std::int32_t channel, std::uint8_t state) const;
    // Forgets the other terminals' offers of an incoming call on the channel.
    void drop_offers(int controller, std::int32_t channel);
    // Frees the slot. tei, call_reference, incoming, active, timer_start and
    // start_time keep their values: a CALL_PROCEEDING for a slot just taken
    // from the free ones looks at the call reference it held before.
    void clear_slot(int index);

    // The call that B channel `channel` of the controller shows: connected
    // before proceeding before set up, each on this channel before one
    // without a channel.
    ChannelSelection select_for_channel(int controller, std::int32_t channel) const;

  private:
    std::vector<CallSlot> slots_;
};

}  // namespace vorlund::decode
