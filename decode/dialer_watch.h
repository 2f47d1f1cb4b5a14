#pragma once

#include <string>
#include <string_view>

#include "decode/decoder_hooks.h"
#include "decode/dialer_lists.h"
#include "decode/line_state.h"
#include "decode/party_names.h"
#include "lib/text_source.h"
#include "numbers/least_cost_routing.h"
#include "platform/clock.h"

namespace vorlund::decode {

// Told when the dialer watch raises the alarm.
class AlarmListener {
  public:
    virtual ~AlarmListener() = default;
    virtual void alarm_raised(std::string_view calling, std::string_view called) = 0;
};

// The dialer watch: the call notice of every call, and the alarm when a
// terminal on the line dials a black-listed number that is not white-listed
// ("0900" is always black-listed). It only warns; the call goes on.
class DialerWatch final : public CallWatch {
  public:
    // `names` may be null (no phone book), `routing` too (no carrier prefix
    // is removed). `program_directory` is where the routing looks for its
    // detection table.
    DialerWatch(LineState& line, const PartyNames* names, const DialerListSource& lists,
                numbers::LeastCostRouting* routing, std::string program_directory,
                AlarmListener* listener = nullptr);

    // Builds the call notice of the slot into the status text: own number,
    // '<' or '>', the other number ("?" for an empty one), and the name in
    // parentheses. With `check` an outgoing call's number goes through the
    // list check.
    void check_call(int slot, bool check) override;

    // The number as the lists see it: an exchange's outside-line "0" in front
    // of "00" dialled from a short extension dropped, then a carrier prefix.
    std::string checked_number(const CallSlot& slot);

  private:
    void build_notice(const CallSlot& slot);
    void check_lists(const CallSlot& slot);

    LineState& line_;
    const PartyNames* names_;
    const DialerListSource& lists_;
    numbers::LeastCostRouting* routing_;
    std::string program_directory_;
    AlarmListener* listener_;
};

// The status-line text while the alarm is active: "0900-Anruf entdeckt!
// <calling>><called> (DD.MM.YY HH:MM:SS)".
std::string alarm_text(const LineState& line, const lib::TextSource& texts,
                       const platform::Clock& clock);

// Puts the alarm text on the status line after a frame while the alarm is
// active (the window side brings the window up and beeps).
void show_alarm(const LineState& line, const lib::TextSource& texts, const platform::Clock& clock,
                const DecoderHooks& hooks);

}  // namespace vorlund::decode
