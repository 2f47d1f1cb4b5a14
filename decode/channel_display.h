#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "decode/channel_list.h"
#include "decode/fixed_text.h"
#include "decode/line_state.h"
#include "decode/party_names.h"
#include "lib/text_source.h"
#include "platform/clock.h"

namespace vorlund::decode {

// The slots that channels 1 and 2 of a controller showed at a refresh (-1: no
// call); the tray icon is drawn from them.
struct ChannelRefresh {
    int first_slot = -1;
    int second_slot = -1;
};

// The channel lines of the main window's list: one line per B channel of
// every controller, showing the channel's state, the own number, the other
// party, the phone-book name and the service of the call it carries. Also
// keeps, per line, the time a connected call was last seen there and the
// short text the tray tooltip shows. The list, the line state, the texts,
// the clock and the names belong to the caller and must outlive the display.
// Main thread only.
class ChannelDisplay {
  public:
    // The tray tooltip text of a line holds at most this many characters.
    static constexpr std::size_t kTooltipLength = 259;
    // B channels shown per controller at most (a primary rate line has 30).
    static constexpr int kMaxChannels = 30;

    // `names` may be null: without an available phone book the list has no
    // "Name" column. The channel state words are read from `texts` here, once.
    ChannelDisplay(ChannelList& list, const LineState& line, const lib::TextSource& texts,
                   const platform::Clock& clock, const PartyNames* names);
    ChannelDisplay(const ChannelDisplay&) = delete;
    ChannelDisplay& operator=(const ChannelDisplay&) = delete;

    // Empties the list and builds its columns and one line per B channel of
    // controllers 1 to the controller count, every cell but the label empty.
    // The controller and channel counts and whether the phone book is there
    // are taken now and hold until the next build; the lines' last-seen times
    // and tooltips start empty.
    void build_lines();

    // The list line of a controller's channel (both counted from 1); -1 when
    // the last build made no such line.
    int line_number(int controller, int channel) const;

    // Draws one line from a call slot (-1: the channel carries no call). With
    // `status_only` just the status column (and, for a free channel, the time
    // a call was last seen there) is written, so a running call's duration
    // counts up. A line that does not exist is left alone.
    void show_channel_line(int line, int slot, bool status_only);

    // Redraws every channel line of the controller in full (after a frame).
    ChannelRefresh refresh_controller(int controller);
    // Rewrites only the status columns of the controller's lines (the timer).
    ChannelRefresh refresh_status(int controller);

    // The tray tooltip text of a line ("own<other=name"); empty without a
    // call or for a line that does not exist.
    std::string_view tooltip(int line) const;

    int line_count() const { return static_cast<int>(lines_.size()); }
    // The list as built last: with the "Name" column, and where "Dienst" is.
    bool has_name_column() const { return has_names_; }
    int service_column() const { return has_names_ ? kColumnName + 1 : kColumnName; }

  private:
    static constexpr int kColumnLabel = 0;
    static constexpr int kColumnStatus = 1;
    static constexpr int kColumnOwn = 2;
    static constexpr int kColumnOther = 3;
    static constexpr int kColumnName = 4;

    enum StateWord { kFree, kRinging, kCalling, kBusy, kWaiting, kStateWordCount };

    struct LineData {
        // Hour and minute (with seconds) of the last refresh that found a
        // connected call on the line; hour 0 means none was seen.
        platform::LocalTime last_seen;
        FixedText<kTooltipLength + 1> tooltip;
    };

    ChannelRefresh refresh(int controller, bool status_only);
    int channel_count(int controller) const;
    std::string status_of(const CallSlot& call, LineData& data, int& color) const;
    void show_call(int line, const CallSlot& call, LineData& data);

    ChannelList& list_;
    const LineState& line_;
    const lib::TextSource& texts_;
    const platform::Clock& clock_;
    const PartyNames* names_;
    std::array<FixedText<101>, kStateWordCount> state_words_;

    // As of the last build_lines.
    bool has_names_ = false;
    int controller_count_ = 0;
    std::array<int, kMaxControllers> channels_{};
    std::vector<LineData> lines_;
};

}  // namespace vorlund::decode
