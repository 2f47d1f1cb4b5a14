/*
 * Exercises ChannelDisplay, which lays out a ChannelTable with one line per controller and B
 * channel from a LineState and fills each line from the call slots. Each test prepares slots in
 * the fixture's LineState and builds a display. It then calls refresh_controller() to redraw one
 * controller's lines, or refresh_status() to rewrite only their status cells, and checks cells,
 * colours and tooltips. FakeNames is the phone book and records its queries, while MarkedTexts
 * tags language strings so tests can see which texts come from the language file. The last test
 * covers ChannelTable's own bounds on lines and columns.
 */
#include "decode/channel_display.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "decode/channel_table.h"
#include "lib/text_source.h"
#include "tests/decode/controller_numbers.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

using Texts = std::vector<std::string>;

// A phone book that knows a few numbers and remembers what it was asked.
class FakeNames final : public PartyNames {
  public:
    bool available() const override { return present; }
    std::string name_of(bool incoming, std::string_view other,
                        std::string_view own) const override {
        // Queries are recorded as direction, other number and own number, so tests can check which
        // number was looked up; unknown numbers give an empty name.
        asked.push_back(std::string(incoming ? "in " : "out ") + std::string(other) + " own " +
                        std::string(own));
        const auto found = book.find(std::string(other));
        return found == book.end() ? std::string() : found->second;
    }

    bool present = true;
    std::map<std::string, std::string> book;
    mutable std::vector<std::string> asked;
};

// A language file that marks every text of group 37 with its number.
class MarkedTexts final : public lib::TextSource {
  public:
    // Texts outside group 37 pass through unchanged; inside it each comes back as number:german,
    // and long_number as 150 L characters for the cutting tests.
    std::string text(int group, int number, std::string_view german) const override {
        if (group != 37) {
            return std::string(german);
        }
        return number == long_number ? std::string(150, 'L')
                                     : std::to_string(number) + ":" + std::string(german);
    }
    bool active() const override { return true; }
    int long_number = 0;
};

// 20:05:30 on 6.12.2026; connect times below are counted back from this second.
constexpr platform::LocalTime kNow{2026, 12, 6, 20, 5, 30, 0, 0};
// Shown as Sprache in the service column, as the expectations below show.
constexpr std::uint8_t kServiceSpeech = 1;

class ChannelDisplayTest : public ::testing::Test {
  protected:
    ChannelDisplayTest() { machine.clock.set(kNow); }

    // A display over the fixture's list, built with the given phone book.
    ChannelDisplay& display(const PartyNames* phone_book) {
        // emplace destroys any earlier display before constructing the new one. build_lines then
        // rebuilds the shared table's columns and lines, so each call starts from a fresh layout
        // and the reference returned before no longer refers to a live display.
        display_.emplace(table, line, texts, machine.clock, phone_book);
        display_->build_lines();
        return *display_;
    }

    // A connected incoming call from 05678 to 1234 on controller 1, B channel 1,
    // connected `seconds` ago.
    CallSlot& incoming_call(int index = 0, std::uint32_t seconds = 75) {
        CallSlot& call = line.calls.slot(index);
        call.state = kStateConnected;
        call.active = true;
        call.incoming = true;
        call.called_number.assign("1234");
        call.calling_number.assign("05678");
        call.b_channel = 1;
        call.service = kServiceSpeech;
        // With the default 75 seconds the status shows the duration 01:15.
        call.connect_time = platform::seconds_value(kNow) - seconds;
        return call;
    }

    testing::PrivateMachine machine;
    lib::GermanTexts texts;
    LineState line;
    ChannelTable table;
    FakeNames names;
    std::optional<ChannelDisplay> display_;
};

TEST_F(ChannelDisplayTest, BuildsColumnsAndOneEmptyLinePerChannel) {
    ChannelDisplay& lines = display(nullptr);
    ASSERT_EQ(table.column_count(), 5);
    const std::vector<std::pair<std::string, int>> columns = {
        {"#", 25}, {"Status", 100}, {"MSN", 70}, {"Gegenstelle", 110}, {"Dienst", 90}};
    for (int c = 0; c < table.column_count(); ++c) {
        EXPECT_EQ(table.title(c), columns[static_cast<std::size_t>(c)].first);
        EXPECT_EQ(table.width(c), columns[static_cast<std::size_t>(c)].second);
    }
    EXPECT_FALSE(lines.has_name_column());
    EXPECT_EQ(lines.service_column(), 4);
    // The default LineState yields one controller with two B channels, labelled by the channel
    // number alone.
    ASSERT_EQ(table.line_count(), 2);
    EXPECT_EQ(table.texts(0), (Texts{"1", "", "", "", ""}));
    EXPECT_EQ(table.texts(1), (Texts{"2", "", "", "", ""}));
    EXPECT_EQ(lines.line_number(1, 2), 1);
}

TEST_F(ChannelDisplayTest, NameColumnOnlyWithAnAvailablePhoneBook) {
    display(&names);
    ASSERT_EQ(table.column_count(), 6);
    EXPECT_EQ(table.title(4), "Name");
    EXPECT_EQ(table.width(4), 90);
    EXPECT_EQ(table.title(5), "Dienst");

    // A phone book that reports itself unavailable counts as none: no name column, and it is never
    // asked.
    names.present = false;
    incoming_call();
    ChannelDisplay& lines = display(&names);
    EXPECT_EQ(table.column_count(), 5);
    EXPECT_FALSE(lines.has_name_column());
    lines.refresh_controller(1);
    EXPECT_EQ(table.texts(0), (Texts{"1", "< belegt (01:15)", "1234", "05678", "Sprache"}));
    EXPECT_TRUE(names.asked.empty());
}

TEST_F(ChannelDisplayTest, TitlesAndStateWordsAreLanguageStrings) {
    MarkedTexts marked;
    marked.long_number = 8;  // "belegt" replaced by 150 characters
    incoming_call();
    // Slot 1 copies the connected call onto channel 2 but inactive, which gives the waiting word.
    line.calls.slot(1) = line.calls.slot(0);
    line.calls.slot(1).active = false;
    line.calls.slot(1).b_channel = 2;
    ChannelDisplay lines(table, line, marked, machine.clock, nullptr);
    lines.build_lines();
    // The # title is fixed and not taken from the language file.
    EXPECT_EQ(table.title(0), "#");
    EXPECT_EQ(table.title(1), "10:Status");
    EXPECT_EQ(table.title(4), "14:Dienst");

    lines.refresh_controller(1);
    // The 150-character word is cut to 100 in the status cell, while the arrow and the duration
    // survive.
    EXPECT_EQ(table.text(0, 1), "< " + std::string(100, 'L') + " (01:15)");
    EXPECT_EQ(table.text(1, 1), "< 9:wartet");
    line.calls.clear_slot(1);
    lines.refresh_controller(1);
    // With the slot cleared the line shows the free word, without an arrow.
    EXPECT_EQ(table.text(1, 1), "5:frei");
}

TEST_F(ChannelDisplayTest, TwoControllersWithTwoChannelsEach) {
    line.controller_count = 2;
    ChannelDisplay& lines = display(nullptr);
    // With more than one controller the labels read controller-channel.
    ASSERT_EQ(table.line_count(), 4);
    const Texts labels = {"1-1", "1-2", "2-1", "2-2"};
    for (int l = 0; l < 4; ++l) {
        EXPECT_EQ(table.text(l, 0), labels[static_cast<std::size_t>(l)]);
    }
    EXPECT_EQ(lines.line_number(1, 1), 0);
    EXPECT_EQ(lines.line_number(2, 1), 2);
    EXPECT_EQ(lines.line_number(2, 2), 3);
    // Channel 3, controller 3 and controller 0 lie outside the two-by-two layout and give -1.
    EXPECT_EQ(lines.line_number(2, 3), -1);
    EXPECT_EQ(lines.line_number(3, 1), -1);
    EXPECT_EQ(lines.line_number(0, 1), -1);

    // A call of controller 2 on its second channel is drawn there only.
    incoming_call(kSlotsPerController + 5).b_channel = 2;
    // Slot kSlotsPerController + 5 lies in controller 2's range. The refresh reports -1 for
    // channel 1, which carries no call, and that slot for channel 2.
    const ChannelRefresh shown = lines.refresh_controller(2);
    EXPECT_EQ(shown.first_slot, -1);
    EXPECT_EQ(shown.second_slot, kSlotsPerController + 5);
    EXPECT_EQ(table.text(3, 1), "< belegt (01:15)");
    EXPECT_EQ(table.text(3, 0), "2-2");
    EXPECT_EQ(table.text(2, 1), "frei");
    EXPECT_EQ(table.text(1, 1), "");
}

TEST_F(ChannelDisplayTest, LinesFollowEachControllersChannelCount) {
    line.controller_count = 3;
    line.b_channels[0] = 1;
    line.b_channels[1] = 3;
    line.b_channels[2] = 2;
    ChannelDisplay& lines = display(nullptr);
    // 1 + 3 + 2 lines. Controller 2's lines follow controller 1's single line, so its third
    // channel sits at 1 + 2 = 3.
    EXPECT_EQ(table.line_count(), 6);
    EXPECT_EQ(lines.line_number(2, 3), 3);
    EXPECT_EQ(lines.line_number(3, 1), 4);
    EXPECT_EQ(table.text(3, 0), "2-3");
    // The counts hold until the next build.
    line.b_channels[0] = 2;
    // Changing b_channels after the build does not move any line; the layout is fixed by
    // build_lines.
    EXPECT_EQ(lines.line_number(3, 1), 4);
}

TEST_F(ChannelDisplayTest, ConnectedIncomingCall) {
    incoming_call();
    ChannelDisplay& lines = display(nullptr);
    const ChannelRefresh shown = lines.refresh_controller(1);
    EXPECT_EQ(shown.first_slot, 0);
    EXPECT_EQ(shown.second_slot, -1);
    EXPECT_EQ(table.texts(0), (Texts{"1", "< belegt (01:15)", "1234", "05678", "Sprache"}));
    // Colour 1 marks a connected call and 0 a free line; the tooltip is own number, arrow, other
    // number.
    EXPECT_EQ(table.color(0), 1);
    EXPECT_EQ(lines.tooltip(0), "1234<05678");
    // Channel 2 had no call, but the refresh still drew it free.
    EXPECT_EQ(table.texts(1), (Texts{"2", "frei", "", "", ""}));
    EXPECT_EQ(table.color(1), 0);
    EXPECT_EQ(lines.tooltip(1), "");
}

TEST_F(ChannelDisplayTest, DurationOfAConnectedCall) {
    struct Case {
        std::uint32_t connect_time;
        std::string status;
    };
    const std::uint32_t now = platform::seconds_value(kNow);
    // 125 minutes 3 seconds is 7503 seconds back. A connect time of 0 and one in the future both
    // show 00:00 rather than a wrapped value.
    const std::vector<Case> cases = {
        {now, "< belegt (00:00)"},
        {now - 59, "< belegt (00:59)"},
        {now - (125 * 60 + 3), "< belegt (125:03)"},  // minutes are not cut to two digits
        {0, "< belegt (00:00)"},                      // never connected
        {now + 30, "< belegt (00:00)"},               // the clock was set back
    };
    CallSlot& call = incoming_call();
    ChannelDisplay& lines = display(nullptr);
    for (const Case& c : cases) {
        call.connect_time = c.connect_time;
        // refresh_status alone is enough to update the duration.
        lines.refresh_status(1);
        EXPECT_EQ(table.text(0, 1), c.status) << c.connect_time;
    }
}

TEST_F(ChannelDisplayTest, StateWordsAndColours) {
    struct Case {
        std::uint8_t state;
        bool active;
        bool incoming;
        std::string status;
        int color;
    };
    // A call being set up rings in either direction without an arrow, and a connected but inactive
    // call waits with one. Only an active connected call shows belegt with its duration. Colour 8
    // marks calls not yet connected.
    const std::vector<Case> cases = {
        {kStateSetUp, false, true, "klingelt", 8},
        {kStateSetUp, false, false, "klingelt", 8},
        {kStateProceeding, false, false, "ruft", 8},
        {kStateConnected, false, true, "< wartet", 1},
        {kStateConnected, false, false, "> wartet", 1},
        {kStateConnected, true, false, "> belegt (01:15)", 1},
    };
    CallSlot& call = incoming_call();
    ChannelDisplay& lines = display(nullptr);
    for (const Case& c : cases) {
        call.state = c.state;
        call.active = c.active;
        call.incoming = c.incoming;
        lines.refresh_controller(1);
        EXPECT_EQ(table.text(0, 1), c.status) << int{c.state};
        EXPECT_EQ(table.color(0), c.color) << int{c.state};
    }
}

TEST_F(ChannelDisplayTest, OutgoingCallShowsCallerAsOwnNumber) {
    CallSlot& call = incoming_call();
    // For an outgoing call the MSN column takes the calling number and the arrow turns to >.
    call.incoming = false;
    call.calling_number.assign("1234");
    call.called_number.assign("0301111");
    ChannelDisplay& lines = display(nullptr);
    lines.refresh_controller(1);
    EXPECT_EQ(table.texts(0), (Texts{"1", "> belegt (01:15)", "1234", "0301111", "Sprache"}));
    EXPECT_EQ(lines.tooltip(0), "1234>0301111");
}

TEST_F(ChannelDisplayTest, RedirectedIncomingCallWithoutPhoneBook) {
    incoming_call().redirect_number.assign("999");
    ChannelDisplay& lines = display(nullptr);
    lines.refresh_controller(1);
    // Without a phone book the redirecting number is appended to the own number, both in the
    // column and in the tooltip.
    EXPECT_EQ(table.text(0, 2), "1234<999");
    EXPECT_EQ(table.text(0, 3), "05678");
    EXPECT_EQ(lines.tooltip(0), "1234<999<05678");
}

TEST_F(ChannelDisplayTest, RedirectedIncomingCallWithPhoneBook) {
    incoming_call().redirect_number.assign("999");
    names.book["05678"] = "Meier";
    ChannelDisplay& lines = display(&names);
    lines.refresh_controller(1);
    // The column keeps the redirecting number; the look-up and the tooltip
    // use the own number alone.
    EXPECT_EQ(table.texts(0),
              (Texts{"1", "< belegt (01:15)", "1234<999", "05678", "Meier", "Sprache"}));
    // Exactly one query is made, with the caller as the other number and the own number without
    // the redirecting part.
    EXPECT_EQ(names.asked, (Texts{"in 05678 own 1234"}));
    EXPECT_EQ(lines.tooltip(0), "1234<05678=Meier");
}

TEST_F(ChannelDisplayTest, RedirectedOutgoingCallIsLookedUpByTheDialledNumber) {
    CallSlot& call = incoming_call();
    call.incoming = false;
    call.calling_number.assign("1234");
    call.called_number.assign("0555");
    call.redirect_number.assign("0777");
    ChannelDisplay& lines = display(&names);
    lines.refresh_controller(1);
    EXPECT_EQ(table.text(0, 2), "1234");
    // For outgoing calls the redirect number follows the dialled number in the other column
    // instead; the query and the tooltip use the dialled number alone.
    EXPECT_EQ(table.text(0, 3), "0555>0777");
    EXPECT_EQ(names.asked, (Texts{"out 0555 own 1234"}));
    EXPECT_EQ(lines.tooltip(0), "1234>0555");
}

TEST_F(ChannelDisplayTest, NameFromPhoneBookElseDisplay) {
    struct Case {
        std::string book_name;
        std::string display;
        std::string name;
        std::string tooltip;
    };
    // The phone book name wins over the display text; with neither, the name cell is empty and the
    // tooltip has no = part.
    const std::vector<Case> cases = {
        {"Meier", "Anzeige", "Meier", "1234<05678=Meier"},
        {"", "Anzeige", "Anzeige", "1234<05678=Anzeige"},
        {"", "", "", "1234<05678"},
    };
    CallSlot& call = incoming_call();
    ChannelDisplay& lines = display(&names);
    for (const Case& c : cases) {
        // The book is emptied each round so an earlier name cannot leak into the next case.
        names.book.clear();
        if (!c.book_name.empty()) {
            names.book["05678"] = c.book_name;
        }
        call.display.assign(c.display);
        lines.refresh_controller(1);
        EXPECT_EQ(table.text(0, 4), c.name);
        EXPECT_EQ(table.text(0, 5), "Sprache");
        EXPECT_EQ(lines.tooltip(0), c.tooltip);
    }
}

TEST_F(ChannelDisplayTest, ShortTooltipIsEmptied) {
    struct Case {
        std::string own;
        std::string other;
        std::string tooltip;
    };
    // Empty numbers become ?, and a tooltip of three characters or fewer is emptied; 12>? has four
    // and stays.
    const std::vector<Case> cases = {
        {"", "", ""},  // "?>?"
        {"1", "", ""}, {"", "2", ""}, {"12", "", "12>?"}, {"", "23", "?>23"},
    };
    CallSlot& call = incoming_call();
    call.incoming = false;
    ChannelDisplay& lines = display(nullptr);
    for (const Case& c : cases) {
        call.calling_number.assign(c.own);
        call.called_number.assign(c.other);
        lines.refresh_controller(1);
        EXPECT_EQ(lines.tooltip(0), c.tooltip) << c.own << "/" << c.other;
    }
}

TEST_F(ChannelDisplayTest, EndedCallLeavesFreeLineAndLastSeenTime) {
    incoming_call().display.assign("Anzeige");
    ChannelDisplay& lines = display(&names);
    // Before any call was seen a status refresh writes no time.
    lines.refresh_status(1);
    // Column 5 is the service column here, since the phone book adds the name column.
    EXPECT_EQ(table.text(1, 5), "");

    lines.refresh_controller(1);
    EXPECT_EQ(table.text(0, 4), "Anzeige");
    line.calls.clear_slot(0);
    machine.clock.advance_ms(60'000);
    // The slot is cleared and a minute has passed; the full refresh empties every cell except the
    // label and the free word.
    lines.refresh_controller(1);
    EXPECT_EQ(table.texts(0), (Texts{"1", "frei", "", "", "", ""}));
    EXPECT_EQ(table.color(0), 0);
    EXPECT_EQ(lines.tooltip(0), "");

    lines.refresh_status(1);
    // The time written is 20:05, from the refresh that last saw the call connected. It is neither
    // the clock's 20:06 nor the 20:04 of the connect time.
    EXPECT_EQ(table.texts(0), (Texts{"1", "frei", "", "", "", "20:05"}));
    // The other channel never carried a connected call.
    EXPECT_EQ(table.texts(1), (Texts{"2", "frei", "", "", "", ""}));
}

TEST_F(ChannelDisplayTest, StatusRefreshWritesTheStatusColumnOnly) {
    CallSlot& call = incoming_call();
    ChannelDisplay& lines = display(nullptr);
    lines.refresh_controller(1);
    call.called_number.assign("4321");
    call.active = false;
    // A colour set by hand shows that the status refresh leaves the colour alone.
    table.SetColor(0, 5);
    lines.refresh_status(1);
    // The new called number and the cleared active flag reach only the status cell, which now says
    // wartet.
    EXPECT_EQ(table.texts(0), (Texts{"1", "< wartet", "1234", "05678", "Sprache"}));
    EXPECT_EQ(table.color(0), 5);
    EXPECT_EQ(lines.tooltip(0), "1234<05678");
}

TEST_F(ChannelDisplayTest, LongTextsAreCutNeverOverrun) {
    const std::string digits(40, '7');  // the slot keeps 29 of them
    CallSlot& call = incoming_call();
    call.called_number.assign(digits);
    call.calling_number.assign(digits);
    call.redirect_number.assign(digits);
    call.display.assign(std::string(120, 'D') + "\r\nX");
    ChannelDisplay& lines = display(&names);
    lines.refresh_controller(1);
    const std::string number(29, '7');
    // Each number holds 29 digits, so the MSN cell is 29 + 1 + 29 characters; the display stops at
    // 99 characters, before its line break.
    EXPECT_EQ(table.text(0, 2), number + "<" + number);
    EXPECT_EQ(table.text(0, 3), number);
    EXPECT_EQ(table.text(0, 4), std::string(99, 'D'));
    EXPECT_EQ(lines.tooltip(0), number + "<" + number + "=" + std::string(99, 'D'));

    // A name longer than the tooltip holds; control bytes do not survive
    // into the tooltip.
    names.book[number] = "A\r\nB" + std::string(400, 'N');
    lines.refresh_controller(1);
    const std::string_view tip = lines.tooltip(0);
    // The tooltip is cut to its fixed length, while the name cell keeps all 404 characters.
    EXPECT_EQ(tip.size(), ChannelDisplay::kTooltipLength);
    // The first 64 characters are 29 + 1 + 29 + 1 for the numbers and the =, then A, two spaces in
    // place of CR LF, and B.
    EXPECT_EQ(tip.substr(0, 64), number + "<" + number + "=A  B");
    EXPECT_EQ(table.text(0, 4).size(), 404U);
}

TEST_F(ChannelDisplayTest, BadLinesAndSlotsAreIgnored) {
    ChannelDisplay& lines = display(nullptr);
    lines.show_channel_line(-1, 0, false);
    lines.show_channel_line(2, 0, false);
    lines.show_channel_line(0, kSlotCount, false);
    for (const int controller : kControllersOutsideTheTable) {
        const ChannelRefresh full = lines.refresh_controller(controller);
        const ChannelRefresh status = lines.refresh_status(controller);
        EXPECT_EQ(full.first_slot, -1);
        EXPECT_EQ(status.second_slot, -1);
        EXPECT_EQ(lines.line_number(controller, 1), -1) << controller;
    }
    EXPECT_EQ(table.texts(0), (Texts{"1", "frei", "", "", ""}));
    EXPECT_EQ(table.texts(1), (Texts{"2", "", "", "", ""}));
    // The tooltip of a line that does not exist is empty.
    EXPECT_EQ(lines.tooltip(5), "");
}

TEST_F(ChannelDisplayTest, CountsBeyondTheTablesBuildAtMostTheirLines) {
    // Counts far too large are clamped to kMaxControllers controllers of kMaxChannels lines each;
    // the last label, 22-30, shows both limits.
    line.controller_count = INT_MAX;
    line.b_channels.fill(INT_MAX);
    ChannelDisplay& lines = display(nullptr);
    EXPECT_EQ(lines.line_count(), kMaxControllers * ChannelDisplay::kMaxChannels);
    EXPECT_EQ(table.line_count(), lines.line_count());
    EXPECT_EQ(lines.line_number(kMaxControllers, ChannelDisplay::kMaxChannels),
              lines.line_count() - 1);
    EXPECT_EQ(table.text(lines.line_count() - 1, 0), "22-30");
    // The last slot belongs to the last controller, and its call lands on that controller's first
    // line.
    incoming_call(kSlotCount - 1);
    lines.refresh_controller(kMaxControllers);
    EXPECT_EQ(table.text(lines.line_number(kMaxControllers, 1), 2), "1234");

    // Negative counts give no lines at all.
    line.controller_count = INT_MIN;
    line.b_channels.fill(-1);
    display(nullptr);
    EXPECT_EQ(table.line_count(), 0);
}

TEST(ChannelTableTest, KeepsCellsAndColoursOfExistingLinesOnly) {
    ChannelTable table;
    EXPECT_EQ(table.AddLine("1"), 0);
    EXPECT_EQ(table.InsertColumn("A", 10), 0);
    EXPECT_EQ(table.InsertColumn("B", 20), 1);
    // A line added before any column exists keeps no label; inserting columns gives it empty cells
    // only.
    EXPECT_EQ(table.texts(0), (Texts{"", ""}));
    EXPECT_EQ(table.AddLine("2"), 1);
    // The arguments are line, then column; a line added once columns exist does put its label into
    // column 0.
    EXPECT_TRUE(table.SetColumnText(1, 1, "x"));
    EXPECT_TRUE(table.SetColor(1, 8));
    EXPECT_FALSE(table.SetColumnText(2, 0, "x"));
    EXPECT_FALSE(table.SetColumnText(0, 2, "x"));
    EXPECT_FALSE(table.SetColor(-1, 1));
    EXPECT_EQ(table.texts(1), (Texts{"2", "x"}));
    EXPECT_EQ(table.color(1), 8);
    // The colour and texts of lines that do not exist read as 0 and empty.
    EXPECT_EQ(table.color(7), 0);
    EXPECT_TRUE(table.texts(5).empty());
    for (int c = 2; c < ChannelTable::kMaxColumns; ++c) {
        EXPECT_EQ(table.InsertColumn("C", 1), c);
    }
    // kMaxColumns columns in all; one more is refused with -1.
    EXPECT_EQ(table.InsertColumn("too many", 1), -1);
    table.Clear();
    EXPECT_EQ(table.line_count(), 0);
    // Clear drops the columns as well as the lines.
    EXPECT_EQ(table.column_count(), 0);
}

}  // namespace
}  // namespace vorlund::decode
