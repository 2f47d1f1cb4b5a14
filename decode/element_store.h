#pragma once

#include <cstdint>
#include <span>

#include "decode/call_slot.h"
#include "decode/decoder_hooks.h"
#include "decode/line_state.h"
#include "platform/clock.h"
#include "settings/settings_switches.h"

namespace vorlund::decode {

// The service code of a call from its bearer and then its high layer
// information (a known hlc wins); `current` when neither is known.
std::uint8_t derive_service(std::uint8_t bearer, std::uint8_t hlc, std::uint8_t current);

// Copies what the call table needs from a message's information elements into
// its call slot (numbers, display, B channel, bearer, high layer information,
// then the service code), and corrects the PC clock's minutes from the
// network's DATE/TIME when the SetTime switch is on.
class ElementStore {
  public:
    ElementStore(LineState& line, platform::Clock& clock,
                 const settings::SettingsSwitches& switches, const DecoderHooks& hooks);

    void store_elements(CallSlot& slot, std::span<const std::uint8_t> elements);

    // The correction from a DATE/TIME minute: only when both the network's
    // and the PC's minute lie in 6..54, so the hour never changes. A PC ahead
    // is set back to the network minute at second 59, one behind forward to
    // it at second 0; the clock message "(-) 20:30" or "(+) 20:30" goes to the
    // status line. An agreeing minute counts in `clock_agreement`.
    void adjust_clock(int network_minute);

  private:
    LineState& line_;
    platform::Clock& clock_;
    const settings::SettingsSwitches& switches_;
    const DecoderHooks& hooks_;
};

}  // namespace vorlund::decode
