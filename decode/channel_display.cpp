/*
 * Draws the main window's channel list from the line state. build_lines fixes the controller and
 * channel counts and whether the phone book is there. It then lays out the columns and adds one
 * list line per B channel, with a matching LineData in lines_. line_number maps a controller and
 * channel onto that flat line index. refresh asks the call table which slot each of a controller's
 * channels carries, and show_channel_line draws it: the status through status_of and, in full
 * mode, the numbers, name, service and tooltip through show_call. Until build_lines has run,
 * line_count is zero and every refresh and draw does nothing.
 */
#include "decode/channel_display.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "lib/service_name.h"

namespace vorlund::decode {
namespace {

// Every language text of the display (state words, column titles) is read from this one group.
constexpr int kTextGroup = 37;

struct TextDefault {
    int number;
    std::string_view german;
};

// The channel state words, in the order of ChannelDisplay::StateWord.
constexpr std::array kStateWordTexts = {
    TextDefault{5, "frei"},   TextDefault{6, "klingelt"}, TextDefault{7, "ruft"},
    TextDefault{8, "belegt"}, TextDefault{9, "wartet"},
};

struct ColumnDefault {
    int number;  // 0: the title is not a language string
    std::string_view german;
    int width;
};

// Number 0 makes build_lines insert the title "#" as it stands instead of reading it from the
// texts.
constexpr ColumnDefault kLabelColumn{0, "#", 25};
constexpr ColumnDefault kStatusColumn{10, "Status", 100};
constexpr ColumnDefault kOwnColumn{11, "MSN", 70};
constexpr ColumnDefault kOtherColumn{12, "Gegenstelle", 110};
constexpr ColumnDefault kNameColumn{13, "Name", 90};
constexpr ColumnDefault kServiceColumn{14, "Dienst", 90};

// A number with at least two digits ("05", "75", "150"; "-3" stays as is).
std::string two_digits(long long value) {
    std::string digits = std::to_string(value);
    // The sign check keeps a negative value such as -3 as "-3" rather than "0-3"; 7 becomes "07",
    // and 150 stays "150".
    if (value >= 0 && digits.size() < 2) {
        digits.insert(0, 1, '0');
    }
    return digits;
}

// The text up to its first `mark`.
std::string_view cut_at(std::string_view text, char mark) {
    // find gives npos when `mark` is missing, and the min then keeps the whole text;
    // cut_at("12<34", '<') gives "12".
    return text.substr(0, std::min(text.find(mark), text.size()));
}

// The tooltip ends up on one line of the tray notice, whose entries are
// separated by a carriage return: a control byte from a number, a display
// text or a name must not start a line of its own there.
void blank_control_bytes(std::string& text) {
    // The cast to unsigned char keeps bytes of 0x80 and above, which are negative as a plain char,
    // from counting as control bytes.
    std::replace_if(
        text.begin(), text.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, ' ');
}

}  // namespace

ChannelDisplay::ChannelDisplay(ChannelList& list, const LineState& line,
                               const lib::TextSource& texts, const platform::Clock& clock,
                               const PartyNames* names)
    : list_(list), line_(line), texts_(texts), clock_(clock), names_(names) {
    // Entry i fills state_words_[i], so kStateWordTexts must stay in the order of the StateWord
    // enum; texts changed after construction are not picked up.
    for (std::size_t i = 0; i < kStateWordTexts.size(); ++i) {
        state_words_[i].assign(
            texts_.text(kTextGroup, kStateWordTexts[i].number, kStateWordTexts[i].german));
    }
}

void ChannelDisplay::build_lines() {
    has_names_ = names_ != nullptr && names_->available();
    // The clamps keep every channels_ index in range: a count of 0 still gives one controller, and
    // each channel count ends up between 0 and kMaxChannels.
    controller_count_ = std::clamp(line_.controller_count, 1, kMaxControllers);
    // Zeroing first resets the entries of controllers past the new count.
    channels_.fill(0);
    for (int c = 0; c < controller_count_; ++c) {
        channels_[static_cast<std::size_t>(c)] =
            std::clamp(line_.b_channels[static_cast<std::size_t>(c)], 0, kMaxChannels);
    }

    // Columns go in the order the kColumn constants assume: label 0, status 1, own 2, other 3,
    // then name 4 and service 5, or service 4 without the phone book.
    list_.Clear();
    auto insert = [this](const ColumnDefault& column) {
        const std::string title = column.number == 0
                                      ? std::string(column.german)
                                      : texts_.text(kTextGroup, column.number, column.german);
        list_.InsertColumn(title, column.width);
    };
    insert(kLabelColumn);
    insert(kStatusColumn);
    insert(kOwnColumn);
    insert(kOtherColumn);
    if (has_names_) {
        insert(kNameColumn);
    }
    insert(kServiceColumn);

    // lines_ is refilled in the same order as the list lines, so list line i and lines_[i] belong
    // together and every last-seen time and tooltip starts empty.
    lines_.clear();
    for (int controller = 1; controller <= controller_count_; ++controller) {
        for (int channel = 1; channel <= channel_count(controller); ++channel) {
            // With two controllers, controller 2's first channel is labelled "2-1"; with one
            // controller, just "1".
            const std::string label =
                controller_count_ > 1 ? std::to_string(controller) + "-" + std::to_string(channel)
                                      : std::to_string(channel);
            list_.AddLine(label);
            lines_.emplace_back();
        }
    }
}

int ChannelDisplay::channel_count(int controller) const {
    if (controller < 1 || controller > controller_count_) {
        return 0;
    }
    return channels_[static_cast<std::size_t>(controller - 1)];
}

int ChannelDisplay::line_number(int controller, int channel) const {
    if (channel < 1 || channel > channel_count(controller)) {
        return -1;
    }
    int first = 0;
    for (int c = 1; c < controller; ++c) {
        first += channel_count(c);
    }
    return first + channel - 1;
}

std::string_view ChannelDisplay::tooltip(int line) const {
    if (line < 0 || line >= line_count()) {
        return {};
    }
    return lines_[static_cast<std::size_t>(line)].tooltip.view();
}

ChannelRefresh ChannelDisplay::refresh_controller(int controller) {
    return refresh(controller, false);
}

ChannelRefresh ChannelDisplay::refresh_status(int controller) {
    return refresh(controller, true);
}

// Only channels 1 and 2 are reported back. A controller without channels returns both slots as -1.
ChannelRefresh ChannelDisplay::refresh(int controller, bool status_only) {
    ChannelRefresh shown;
    for (int channel = 1; channel <= channel_count(controller); ++channel) {
        const int slot = line_.calls.select_for_channel(controller, channel).slot;
        show_channel_line(line_number(controller, channel), slot, status_only);
        if (channel == 1) {
            shown.first_slot = slot;
        } else if (channel == 2) {
            shown.second_slot = slot;
        }
    }
    return shown;
}

// Setup maps to the ringing word and proceeding to the calling word, both dark green. Connected is
// red and stamps last_seen. Any other state shows the free word in the normal colour.
std::string ChannelDisplay::status_of(const CallSlot& call, LineData& data, int& color) const {
    switch (call.state) {
        case kStateSetUp:
            color = kColorDarkGreen;
            return std::string(state_words_[kRinging].view());
        case kStateProceeding:
            color = kColorDarkGreen;
            return std::string(state_words_[kCalling].view());
        case kStateConnected: {
            color = kColorRed;
            const platform::LocalTime now = clock_.now();
            data.last_seen = now;
            const char direction = direction_mark(call);
            if (!call.active) {
                // A connected call that is not active shows the direction mark and the waiting
                // word, without a duration.
                return std::string{direction, ' '} + std::string(state_words_[kWaiting].view());
            }
            // A clock set back during the call must not show a negative time.
            long long seconds = 0;
            // A connect_time of 0 shows "00:00". 125 seconds show "02:05"; minutes do not roll
            // over into hours, so 3725 seconds show "62:05".
            if (call.connect_time != 0) {
                seconds = std::max<long long>(
                    0, static_cast<std::int32_t>(platform::seconds_value(now) - call.connect_time));
            }
            return std::string{direction, ' '} + std::string(state_words_[kBusy].view()) + " (" +
                   two_digits(seconds / 60) + ":" + two_digits(seconds % 60) + ")";
        }
        default:
            color = kColorNormal;
            return std::string(state_words_[kFree].view());
    }
}

void ChannelDisplay::show_channel_line(int line, int slot, bool status_only) {
    if (line < 0 || line >= line_count()) {
        return;
    }
    LineData& data = lines_[static_cast<std::size_t>(line)];
    // Any slot outside 0 to kSlotCount - 1 means the channel is free. The time a call was last
    // seen is written even in status-only mode.
    if (slot < 0 || slot >= kSlotCount) {
        if (data.last_seen.hour != 0) {
            list_.SetColumnText(
                line, service_column(),
                two_digits(data.last_seen.hour) + ":" + two_digits(data.last_seen.minute));
        }
        list_.SetColumnText(line, kColumnStatus, state_words_[kFree].view());
        if (status_only) {
            return;
        }
        // Full mode resets the colour and empties the remaining cells and the tooltip.
        list_.SetColor(line, kColorNormal);
        for (int column = kColumnOwn; column <= service_column(); ++column) {
            list_.SetColumnText(line, column, {});
        }
        data.tooltip.clear();
        return;
    }

    // The status is written in both modes, so the timer keeps a running call's duration current;
    // the colour and the other cells are written only in full mode.
    const CallSlot& call = line_.calls.slot(slot);
    int color = kColorNormal;
    list_.SetColumnText(line, kColumnStatus, status_of(call, data, color));
    if (status_only) {
        return;
    }
    list_.SetColor(line, color);
    show_call(line, call, data);
}

void ChannelDisplay::show_call(int line, const CallSlot& call, LineData& data) {
    const std::string own = own_number_shown(call);
    const std::string other = other_number_shown(call);
    list_.SetColumnText(line, kColumnOwn, own);
    list_.SetColumnText(line, kColumnOther, other);

    const std::string service = lib::GetServiceName(call.service, texts_);
    std::string_view own_shown = own;
    std::string_view other_shown = other;
    std::string name;
    // With the phone book, the name and the tooltip use the numbers cut at '<' and '>'. When the
    // phone book has no name, the display text the network sent is used.
    if (has_names_) {
        // The phone book knows the plain numbers only.
        own_shown = cut_at(own, '<');
        other_shown = cut_at(other, '>');
        name = names_->name_of(call.incoming, other_shown, own_shown);
        if (name.empty()) {
            name = std::string(call.display.view());
        }
        list_.SetColumnText(line, kColumnName, name);
    }
    list_.SetColumnText(line, service_column(), service);

    std::string tip;
    // An empty number shows as "?", giving for example "12<34=Name".
    tip += own_shown.empty() ? std::string_view("?") : own_shown;
    tip += direction_mark(call);
    tip += other_shown.empty() ? std::string_view("?") : other_shown;
    if (!name.empty()) {
        tip += '=';
        tip += name;
    }
    blank_control_bytes(tip);
    // Both numbers empty and no name gives exactly three characters ("?", mark, "?"); such a
    // tooltip, and any one-digit pair such as "1<?", is dropped.
    if (tip.size() <= 3) {
        tip.clear();
    }
    data.tooltip.assign(tip);
}

}  // namespace vorlund::decode
