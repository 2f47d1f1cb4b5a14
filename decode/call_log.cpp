#include "decode/call_log.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdio>

#include "decode/element_tables.h"
#include "decode/element_walk.h"
#include "decode/line_append.h"
#include "lib/network_cause.h"
#include "platform/file_descriptor.h"

namespace vorlund::decode {
namespace {

// Texts from the network or the phone book go into the log as they are,
// except that a control character (a CR or LF above all) becomes a blank:
// it must never split a line or forge another one.
void append_field(std::string& line, std::string_view text) {
    for (char c : text) {
        line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    }
}

std::string format(const char* pattern, auto... values) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, pattern, values...);
    return std::string(buffer, static_cast<std::size_t>(std::max(0, length)) < sizeof buffer
                                   ? static_cast<std::size_t>(std::max(0, length))
                                   : sizeof buffer - 1);
}

}  // namespace

CallLog::CallLog(LineState& line, const settings::SettingsSwitches& switches,
                 const platform::Clock& clock, const lib::TextSource& texts, CallWatch& watch,
                 const PartyNames* names, std::string log_path, const DecoderHooks& hooks)
    : line_(line),
      switches_(switches),
      clock_(clock),
      texts_(texts),
      watch_(watch),
      names_(names),
      log_path_(std::move(log_path)),
      hooks_(hooks) {}

std::string CallLog::log_line(int slot_index) const {
    if (!valid_slot(slot_index)) {
        return {};
    }
    const CallSlot& slot = line_.calls.slot(slot_index);
    const platform::LocalTime& start = slot.start_time;
    std::string line = format("%02i.%02i.%02i,%02i:%02i:%02i,", start.day, start.month, start.year,
                              start.hour, start.minute, start.second);

    std::int64_t duration = 0;
    if (slot.connect_time != 0) {
        // A clock put back during the call (a DATE/TIME correction) must not
        // make the duration negative.
        duration = std::max<std::int64_t>(
            0, static_cast<std::int64_t>(platform::seconds_value(clock_.now())) -
                   static_cast<std::int64_t>(slot.connect_time) + 1);
    }
    line += format("%02lli:%02lli,%d,", static_cast<long long>(duration / 60),
                   static_cast<long long>(duration % 60), static_cast<int>(slot.service));

    const char direction = direction_mark(slot);
    if (line_.controller_count > 1) {
        line += format("%c,%d-", direction, controller_of(slot_index));
    } else {
        line += format("%c,", direction);
    }
    append_field(line, own_number_shown(slot));
    line += ',';
    append_field(line, other_number_shown(slot));

    const std::string name = call_name(slot, names_);
    if (!name.empty()) {
        line += ',';
        append_field(line, name);
    }
    return line;
}

bool CallLog::log_call(int slot_index) {
    if (!valid_slot(slot_index)) {
        // No call, nothing to log now or later.
        return true;
    }
    CallSlot& slot = line_.calls.slot(slot_index);
    if (!switches_.log_calls) {
        return true;
    }
    // Only calls that saw a SETUP, CONNECT or CONNECT_ACK are logged.
    if (!slot.log_pending) {
        slot.connect_time = 0;
        return true;
    }
    platform::FileDescriptor file(
        ::open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
    if (!file) {
        return false;
    }
    line_.call_log_exists = true;
    std::string line = log_line(slot_index);
    line += "\r\n";
    // A line that did not fit (a full disk) leaves nothing behind, so the
    // next try writes it whole and once.
    if (!append_whole_line(file.get(), line)) {
        return false;
    }
    slot.connect_time = 0;
    return true;
}

void CallLog::show_disconnect(int slot_index, std::span<const std::uint8_t> elements) {
    if (!valid_slot(slot_index)) {
        return;
    }
    watch_.check_call(slot_index, false);
    if (line_.calls.slot(slot_index).local_clear) {
        line_.status_text.append(": ");
        line_.status_text.append(texts_.text(37, 24, "lokal getrennt"));
        show_status(line_, hooks_);
        return;
    }
    walk_elements(elements, [&](const Element& element) {
        // A Cause too short for its cause octet adds nothing.
        const std::optional<std::uint8_t> octet =
            element.id == ie::kCause ? cause_octet(element.content) : std::nullopt;
        if (!octet) {
            return;
        }
        line_.status_text.append(": ");
        line_.status_text.append(lib::network_cause_text(texts_, *octet));
        show_status(line_, hooks_);
    });
}

}  // namespace vorlund::decode
