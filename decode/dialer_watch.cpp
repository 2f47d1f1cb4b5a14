/*
 * Builds the status-line call notice of a slot and, for outgoing calls, checks the dialled number
 * against the black and white lists. check_call always writes line_.status_text first; check_lists
 * may then set alarm_active and the alarm numbers in the shared LineState. While alarm_active is
 * set, show_status leaves the status line alone and show_alarm puts alarm_text there instead.
 * Nothing in this code clears the alarm again.
 */
#include "decode/dialer_watch.h"

#include "lib/time_format.h"

namespace vorlund::decode {
namespace {

// A caller number this short is an extension behind a private exchange.
constexpr std::size_t kExtensionMaxLength = 3;

std::string_view or_unknown(std::string_view number) {
    return number.empty() ? "?" : number;
}

}  // namespace

DialerWatch::DialerWatch(LineState& line, const PartyNames* names, const DialerListSource& lists,
                         numbers::LeastCostRouting* routing, std::string program_directory,
                         AlarmListener* listener)
    : line_(line),
      names_(names),
      lists_(lists),
      routing_(routing),
      program_directory_(std::move(program_directory)),
      listener_(listener) {}

void DialerWatch::check_call(int slot_index, bool check) {
    // An invalid slot index leaves the status text and the alarm untouched.
    if (!valid_slot(slot_index)) {
        return;
    }
    const CallSlot& slot = line_.calls.slot(slot_index);
    build_notice(slot);
    if (check && !slot.incoming) {
        check_lists(slot);
    }
}

void DialerWatch::build_notice(const CallSlot& slot) {
    FixedText<300>& notice = line_.status_text;
    // Own number "12", no other number and no name give "12", the mark, then "?".
    notice.assign(or_unknown(own_number(slot)));
    const char mark = direction_mark(slot);
    notice.append(std::string_view(&mark, 1));
    notice.append(or_unknown(other_number(slot)));

    const std::string name = call_name(slot, names_);
    if (!name.empty()) {
        notice.append(" (");
        notice.append(name);
        notice.append(")");
    }
}

std::string DialerWatch::checked_number(const CallSlot& slot) {
    std::string number(slot.called_number.view());
    // A called "0001234" dialled from extension "21" (at most three digits) becomes "001234". The
    // "0" is dropped before any carrier prefix is removed.
    if (number.starts_with("00") && slot.calling_number.size() <= kExtensionMaxLength) {
        number.erase(0, 1);
    }
    if (routing_ != nullptr) {
        routing_->LCR_StripProvider(number, program_directory_);
    }
    return number;
}

void DialerWatch::check_lists(const CallSlot& slot) {
    // With overlap sending a SETUP may carry no or only one digit; the check
    // is not repeated for later digits.
    if (slot.called_number.size() <= 1) {
        return;
    }
    const std::string number = checked_number(slot);
    const DialerLists lists = lists_.read();
    // "0900" is black-listed whatever the list holds, but a white-list match still overrides every
    // black-list hit.
    const bool black = list_matches(lists.black, number) || number.starts_with(kAlwaysBlackListed);
    if (!black || list_matches(lists.white, number)) {
        return;
    }
    // The alarm keeps the slot's numbers as dialled, not the checked number.
    line_.alarm_active = true;
    line_.alarm_called.assign(slot.called_number.view());
    line_.alarm_calling.assign(slot.calling_number.view());
    if (listener_ != nullptr) {
        listener_->alarm_raised(line_.alarm_calling.view(), line_.alarm_called.view());
    }
}

std::string alarm_text(const LineState& line, const lib::TextSource& texts,
                       const platform::Clock& clock) {
    // The "0900-" prefix is written whichever black-list entry raised the alarm.
    std::string text = "0900-";
    text += texts.text(37, 4, "Anruf entdeckt!");
    text += ' ';
    text += line.alarm_calling.view();
    text += '>';
    text += line.alarm_called.view();
    text += " (";
    text += lib::TIME_GetAktDateString(lib::kTimeWithSeconds, clock);
    text += ')';
    return text;
}

void show_alarm(const LineState& line, const lib::TextSource& texts, const platform::Clock& clock,
                const DecoderHooks& hooks) {
    // Shows nothing unless the alarm is active and a status line exists.
    if (line.alarm_active && hooks.status_line != nullptr) {
        hooks.status_line->show(alarm_text(line, texts, clock));
    }
}

}  // namespace vorlund::decode
