/*
 * Tests the trace replay tool's parts, then whole replays. The parts are the SlowTicks schedule,
 * ReplayClock's handling of recorded times, corrections and a real clock, and the default
 * controller count read from a trace. For whole replays the fixture writes frames as text lines
 * with frame() and cuts them into frames with frames_of. It then runs a TraceReplay into an event
 * stream and keeps only the event lines of chosen kinds. Its output directory lies in a
 * PrivateMachine, so the files a replay writes can be listed and read. Each expected line shows
 * the time used, the event kind and its fields.
 */
#include "tools/trace_replay/trace_replay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/private_machine.h"
#include "tools/trace_replay/replay_clock.h"
#include "tools/trace_replay/replay_input.h"
#include "tools/trace_replay/slow_ticks.h"

namespace vorlund::tools {
namespace {

using platform::LocalTime;

// A frame header line of controller column `controller`, with its hex.
std::string frame(std::string_view time, std::string_view hex, char mark = '>',
                  char controller = ' ') {
    // Lays out one line: the 20-character time, a space, the controller column (index 21, blank
    // for a single controller), the direction mark at index 22, a fixed 'I' type field, the hex,
    // then CR LF.
    return std::string(time) + ' ' + controller + mark + "I     " + std::string(hex) + "\r\n";
}

class TraceReplayTest : public ::testing::Test {
  protected:
    // Every replay writes into the private 'out' directory, so the file checks below see only what
    // the replays wrote there.
    TraceReplayTest() { options.out_dir = out.string(); }

    // Replays the trace; the events it printed of the kinds in `kinds`
    // (each kind framed by tabs, e.g. "\tsound\t").
    std::string replay(const std::string& trace, const platform::Clock* real_clock = nullptr,
                       std::vector<std::string> kinds = {"\tsound\t", "\tclock\t"}) {
        const ReplayInput input = frames_of(trace);
        std::ostringstream events;
        // A controller count given in the options wins; otherwise the count comes from the
        // controller columns of the parsed frames.
        TraceReplay replay(options,
                           options.controllers.value_or(default_controller_count(input.frames)),
                           events, real_clock);
        replay.run(input.frames);
        // Reset before counting because one check may replay several times; a slot not in the free
        // state after the run is a call the replay never ended.
        slots_in_use = 0;
        for (int slot = 0; slot < decode::kSlotCount; ++slot) {
            slots_in_use += replay.monitor().calls().slot(slot).state != decode::kStateFree;
        }
        std::istringstream lines(events.str());
        std::string kept;
        // Keeps a line if it contains any of the kind markers. The tab framing keeps a marker from
        // matching other text, and a longer marker such as '\tline\t0' narrows the output to one
        // channel.
        for (std::string line; std::getline(lines, line);) {
            for (const std::string& kind : kinds) {
                if (line.find(kind) != std::string::npos) {
                    kept += line + '\n';
                    break;
                }
            }
        }
        return kept;
    }

    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(out)) {
            names.push_back(entry.path().filename().string());
        }
        // Sorted so the comparison does not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }

    testing::PrivateMachine pm;
    std::filesystem::path out = pm.dir("out");
    ReplayOptions options;
    int slots_in_use = 0;
};

// The network's SETUP_ACK for an outgoing call of TEI 70; a broadcast SETUP;
// the answer of TEI 69; an RR frame.
constexpr std::string_view kSetupAck = "02 8D 00 02 08 01 81 0D 18 01 8A";
constexpr std::string_view kIncomingSetup = "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89";
constexpr std::string_view kConnect = "00 8B 00 00 08 01 85 07";
constexpr std::string_view kDisconnect = "00 8B 02 00 08 01 85 45 08 02 80 90";
constexpr std::string_view kRr = "02 8B 01 03";

// The grid is anchored at the first frame's time (1000 here). advance() steps one point of 140.
// pass(t) moves to the first point after t and does nothing before the point is due. For 100000
// that is 1000 + 708 * 140 = 100120, since 707 steps reach only 99980.
TEST(SlowTicksTest, PointsEvery140HundredthsAfterTheFirstFrame) {
    SlowTicks ticks(1000);
    EXPECT_EQ(ticks.next(), 1140);
    ticks.advance();
    EXPECT_EQ(ticks.next(), 1280);
    ticks.pass(1279);  // not yet due: nothing changes
    EXPECT_EQ(ticks.next(), 1280);
    ticks.pass(1280);
    EXPECT_EQ(ticks.next(), 1420);
    ticks.pass(100000);
    EXPECT_EQ(ticks.next(), 100120);
}

// After take_over the clock shows the recorded time. set_local_time moves it to 10:09:00.00, which
// is 2.64 s later, and the tick count moves by 2640, one per millisecond of the jump. The
// correction is reported once. The next take_over brings back a recorded time even though it is
// earlier than the corrected one.
TEST(ReplayClockTest, ACorrectionHoldsUntilTheNextRecordedTimeTakesOver) {
    std::vector<std::pair<LocalTime, LocalTime>> corrections;
    ReplayClock clock(nullptr, [&](const LocalTime& at, const LocalTime& corrected) {
        corrections.emplace_back(at, corrected);
    });
    const LocalTime recorded{2026, 3, 14, 10, 8, 57, 36, 6};
    const LocalTime corrected{2026, 3, 14, 10, 9, 0, 0, 6};
    const LocalTime next{2026, 3, 14, 10, 8, 58, 0, 6};
    clock.take_over(recorded);
    EXPECT_EQ(clock.now(), recorded);
    const std::uint32_t ticks = clock.tick_count();
    EXPECT_TRUE(clock.set_local_time(corrected));
    EXPECT_EQ(clock.now(), corrected);
    EXPECT_EQ(clock.tick_count() - ticks, 2640u);
    clock.take_over(next);
    EXPECT_EQ(clock.now(), next);
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0].first, recorded);
    EXPECT_EQ(corrections[0].second, corrected);
}

// With a real clock, now() reads that clock and ignores recorded times. set_local_time reports the
// correction and returns true, but the fake real clock sees no set call and still shows 12:30.
TEST(ReplayClockTest, TheRealClockIsReadButNeverSet) {
    platform::FakeClock real(LocalTime{2026, 5, 1, 12, 30, 0, 0, 5});
    int reported = 0;
    ReplayClock clock(&real, [&](const LocalTime&, const LocalTime&) { ++reported; });
    clock.take_over(LocalTime{2026, 3, 14, 10, 8, 57, 36, 6});
    EXPECT_EQ(clock.now(), real.now());
    EXPECT_TRUE(clock.set_local_time(LocalTime{2026, 5, 1, 12, 31, 0, 0, 5}));
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(real.set_calls(), 0);
    EXPECT_EQ(clock.now(), (LocalTime{2026, 5, 1, 12, 30, 0, 0, 5}));
}

// These rows expect one controller when only blank columns appear. Otherwise the count is the
// highest column character minus '0', but at least two: '3' gives 3, 'F' gives 22 and ':' gives
// 10.
TEST(ReplayInputTest, DefaultControllerCount) {
    struct Case {
        std::string columns;
        int count;
    };
    const std::vector<Case> cases = {{" ", 1},  {"  ", 1},  {"1", 2},  {" 1", 2},
                                     {" 3", 3}, {"2F", 22}, {"9:", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE("columns '" + c.columns + "'");
        std::string trace;
        for (const char column : c.columns) {
            trace += frame("01.06.26 10:00:00.00", kRr, '>', column);
        }
        EXPECT_EQ(default_controller_count(frames_of(trace).frames), c.count);
    }
}

TEST_F(TraceReplayTest, TheSweepRunsAtTheSlowTicksBetweenFrames) {
    const std::string trace =
        // A call that nobody finishes: its supervision ends it 30 s on, at the
        // first slow tick (every 1.4 s from the first frame) past 10:00:30.
        frame("01.06.26 10:00:00.00", kSetupAck) + frame("01.06.26 10:00:50.00", "02 8D 01 03") +
        // A connected call on a line that falls silent: forgotten without a
        // call end, so the late DISCONNECT finds no call to end.
        frame("01.06.26 10:01:00.00", kIncomingSetup) +
        frame("01.06.26 10:01:05.00", kConnect, '<') +
        frame("01.06.26 10:05:00.00", kDisconnect, '<') +
        // Nothing runs after the last frame: this call stays.
        frame("01.06.26 10:05:01.00", kIncomingSetup);
    // Slow ticks fall at 10:00:00 plus multiples of 1.4 s. Twenty-one steps reach only 29.4 s, so
    // the first point past 30 s is 22 * 1.4 = 30.8 s. That is why hangup.wav shows 10:00:30.80
    // rather than 10:00:30 or the next frame's time.
    EXPECT_EQ(replay(trace),
              "01.06.26 10:00:00.00\tsound\truf.wav\n"
              "01.06.26 10:00:30.80\tsound\thangup.wav\n"
              "01.06.26 10:01:00.00\tsound\tklingeln.wav\n"
              "01.06.26 10:01:05.00\tsound\tconnect.wav\n"
              "01.06.26 10:05:01.00\tsound\tklingeln.wav\n");
    // Only the final SETUP's call still holds a slot; both earlier calls were removed by the
    // sweep.
    EXPECT_EQ(slots_in_use, 1);
}

TEST_F(TraceReplayTest, LinkActivityStartsAtTheFirstFrame) {
    // The first frame is an I frame, which does not count as link activity;
    // the line is still taken as active from the first frame's time on, so
    // the call is not forgotten 60 s after some earlier time.
    const std::string trace = frame("01.06.26 10:00:00.00", kConnect, '<') +
                              frame("01.06.26 10:00:59.00", kDisconnect, '<');
    // The DISCONNECT at 59 s still ends the call, so the activity window counted from the first
    // frame had not yet run out.
    EXPECT_EQ(replay(trace),
              "01.06.26 10:00:00.00\tsound\tconnect.wav\n"
              "01.06.26 10:00:59.00\tsound\thangup.wav\n");
}

TEST_F(TraceReplayTest, DateTimeCorrectsOnlyTheReplayClock) {
    // The network says 10:09 while the recording says 10:08:57: the clock is
    // put forward to 10:09:00.00 until the next frame's recorded time.
    const std::string trace =
        frame("14.03.26 10:08:57.36", "02 8B 0A 08 08 01 82 07 29 05 1A 03 0E 0A 09") +
        frame("14.03.26 10:08:58.00", "00 8B 08 0C 08 01 02 0F", '<');
    // Events after the correction carry the corrected 10:09:00.00, the status text included, until
    // the second frame's recorded 10:08:58.00 takes over, so the printed times step backwards.
    EXPECT_EQ(replay(trace, nullptr, {"\tsound\t", "\tclock\t", "\tstatus\t"}),
              "14.03.26 10:08:57.36\tclock\t10:09:00.00\n"
              "14.03.26 10:09:00.00\tstatus\t(+) 10:09\n"
              "14.03.26 10:09:00.00\tsound\tconnect.wav\n"
              "14.03.26 10:09:00.00\tstatus\t?>?\n"
              "14.03.26 10:08:58.00\tsound\tconnect.wav\n");
}

TEST_F(TraceReplayTest, WithTheRealClockTheMachineClockIsNeverSet) {
    platform::FakeClock real(LocalTime{2026, 5, 1, 12, 30, 15, 0, 5});
    const std::string trace =
        frame("14.03.26 10:08:57.36", "02 8B 0A 08 08 01 82 07 29 05 1A 03 0E 0A 21");
    // Every event carries the real clock's 12:30:15.00 instead of the recorded time. The network's
    // time still produces a clock event and a status showing 12:33, yet the real clock records no
    // set call and keeps its time.
    EXPECT_EQ(replay(trace, &real, {"\tsound\t", "\tclock\t", "\tstatus\t"}),
              "01.05.26 12:30:15.00\tclock\t12:33:00.00\n"
              "01.05.26 12:30:15.00\tstatus\t(+) 12:33\n"
              "01.05.26 12:30:15.00\tsound\tconnect.wav\n"
              "01.05.26 12:30:15.00\tstatus\t?>?\n");
    EXPECT_EQ(real.set_calls(), 0);
    EXPECT_EQ(real.now(), (LocalTime{2026, 5, 1, 12, 30, 15, 0, 5}));
}

TEST_F(TraceReplayTest, FramesWithoutATimeTakeTheTimeBeforeThem) {
    const std::string trace = frame("yesterday at noon   ", kIncomingSetup) +
                              frame("01.06.26 10:00:00.00", kConnect, '<') +
                              frame("??.??.?? ??:??:??.??", kDisconnect, '<');
    // All three frames print the only readable time, 10:00:00.00: the leading frame has no earlier
    // time and takes the first readable one after it.
    EXPECT_EQ(replay(trace),
              "01.06.26 10:00:00.00\tsound\tklingeln.wav\n"
              "01.06.26 10:00:00.00\tsound\tconnect.wav\n"
              "01.06.26 10:00:00.00\tsound\thangup.wav\n");
}

TEST_F(TraceReplayTest, TraceFilesFollowTheSwitchesAndTheControllerCount) {
    const std::string one =
        frame("01.06.26 10:00:00.00", kRr) + frame("01.06.26 10:00:01.00", kConnect, '<');
    options.layer2 = true;
    replay(one);
    EXPECT_EQ(files(), (std::vector<std::string>{"TRACE.TXT"}));
    EXPECT_EQ(pm.read(out / "TRACE.TXT").substr(0, 34), "01.06.26 10:00:00.00  >RR    02 8B");
    std::filesystem::remove(out / "TRACE.TXT");

    options.layer2 = false;
    replay(one);
    EXPECT_EQ(pm.read(out / "TRACE.TXT").substr(0, 34), "01.06.26 10:00:01.00  <I     00 8B");
    std::filesystem::remove(out / "TRACE.TXT");

    // Two controllers named in column 21; the mask keeps only controller 2.
    options.trace_mask = 2;
    // With two controllers named, the file name carries the controller number, and the line keeps
    // its column character.
    replay(frame("01.06.26 10:00:00.00", kConnect, '<', '1') +
           frame("01.06.26 10:00:01.00", kConnect, '<', '2'));
    EXPECT_EQ(files(), (std::vector<std::string>{"TRACE2.TXT"}));
    EXPECT_EQ(pm.read(out / "TRACE2.TXT").substr(0, 34), "01.06.26 10:00:01.00 2<I     00 8B");
    std::filesystem::remove(out / "TRACE2.TXT");

    // A controller count given makes every frame's file: one controller, one file.
    options.trace_mask = 65535;
    options.controllers = 1;
    // With one controller forced, a frame marked '2' still goes to the single file TRACE.TXT.
    replay(frame("01.06.26 10:00:00.00", kConnect, '<', '2'));
    EXPECT_EQ(files(), (std::vector<std::string>{"TRACE.TXT"}));
    std::filesystem::remove(out / "TRACE.TXT");

    options.controllers.reset();
    // With tracing off no file appears at all.
    options.trace = false;
    replay(one);
    EXPECT_TRUE(files().empty());
}

}  // namespace
}  // namespace vorlund::tools

namespace vorlund::tools {
namespace {

// A terminal of the line dials 09001234567 from extension 21.
constexpr std::string_view kPremiumSetup =
    "00 8B 00 00 08 01 07 05 04 03 80 90 A3 6C 04 01 80 32 31 "
    "70 0C 81 30 39 30 30 31 32 33 34 35 36 37";
// A caller from 030123456 for 5551234.
constexpr std::string_view kNationalCaller =
    "02 FF 03 08 01 05 05 04 03 80 90 A3 18 01 89 6C 0A 21 83 33 30 31 32 33 34 35 36 "
    "70 08 C1 35 35 35 31 32 33 34";

TEST_F(TraceReplayTest, ADialledPremiumNumberRaisesTheAlarmWhichOwnsTheStatusLine) {
    // The outgoing SETUP's dialled number raises the alarm, which then holds the status line. The
    // RR and the incoming call only renew the time in brackets, which follows each frame's
    // recorded seconds.
    const std::string trace = frame("01.06.26 10:00:00.00", kPremiumSetup, '<') +
                              frame("01.06.26 10:00:02.50", kRr) +
                              frame("01.06.26 10:00:03.00", kNationalCaller);
    // The SETUP's own notice never shows: the alarm it raised holds the line.
    EXPECT_EQ(replay(trace, nullptr, {"\tstatus\t", "\talarm\t"}),
              "01.06.26 10:00:00.00\talarm\t21\t09001234567\n"
              "01.06.26 10:00:00.00\tstatus\t0900-Anruf entdeckt! 21>09001234567 (01.06.26 "
              "10:00:00)\n"
              "01.06.26 10:00:02.50\tstatus\t0900-Anruf entdeckt! 21>09001234567 (01.06.26 "
              "10:00:02)\n"
              "01.06.26 10:00:03.00\tstatus\t0900-Anruf entdeckt! 21>09001234567 (01.06.26 "
              "10:00:03)\n");

    // A white-list prefix of the dialled number suppresses the alarm. The next row, with the white
    // list still set, raises one for a number starting with 0137.
    options.white_list = "0900123,";
    EXPECT_EQ(replay(frame("01.06.26 10:00:00.00", kPremiumSetup, '<'), nullptr, {"\talarm\t"}),
              "");
    options.black_list = "0137,";
    EXPECT_EQ(
        replay(
            frame("01.06.26 10:00:00.00",
                  "00 8B 00 00 08 01 07 05 6C 04 01 80 32 31 70 08 81 30 31 33 37 31 32 33", '<'),
            nullptr, {"\talarm\t"}),
        "01.06.26 10:00:00.00\talarm\t21\t0137123\n");
}

TEST_F(TraceReplayTest, ChannelLinesAreReportedWhenTheirTextsChange) {
    const std::string trace = frame("01.06.26 10:00:00.00", kNationalCaller) +
                              frame("01.06.26 10:00:05.00", kConnect, '<') +
                              frame("01.06.26 10:00:06.00", kRr);
    // The first frame brings one event for each of the two channels in their starting 'frei'
    // state, then only changes follow. First comes ringing with both numbers and the service, then
    // the connect. The RR at 10:00:06 prints nothing.
    EXPECT_EQ(replay(trace, nullptr, {"\tline\t"}),
              "01.06.26 10:00:00.00\tline\t0\t1\tfrei\t\t\t\n"
              "01.06.26 10:00:00.00\tline\t1\t2\tfrei\t\t\t\n"
              "01.06.26 10:00:00.00\tline\t0\t1\tklingelt\t5551234\t030123456\tSprache\n"
              "01.06.26 10:00:05.00\tline\t0\t1\t< belegt (00:00)\t5551234\t030123456\tSprache\n");
}

TEST_F(TraceReplayTest, EveryControllersLinesStartFree) {
    // With two controllers set, channels are numbered 0 to 3 across controllers and labelled
    // controller-channel, all starting free.
    options.controllers = 2;
    EXPECT_EQ(replay(frame("01.06.26 10:00:00.00", kRr, '>', '2'), nullptr, {"\tline\t"}),
              "01.06.26 10:00:00.00\tline\t0\t1-1\tfrei\t\t\t\n"
              "01.06.26 10:00:00.00\tline\t1\t1-2\tfrei\t\t\t\n"
              "01.06.26 10:00:00.00\tline\t2\t2-1\tfrei\t\t\t\n"
              "01.06.26 10:00:00.00\tline\t3\t2-2\tfrei\t\t\t\n");
}

TEST_F(TraceReplayTest, TheDataDirectoryBringsThePhoneBookNames) {
    // One telbook.dat record: name, number, no second number.
    std::string record(128, '\0');
    record.replace(0, 5, "Meier");
    record.replace(30, 9, "030123456");
    record[76] = static_cast<char>(0xFF);
    const std::filesystem::path data = pm.dir("data");
    pm.write(data / "TELBOOK.DAT", record);
    options.data_dir = data.string();

    const std::string trace = frame("01.06.26 10:00:00.00", kNationalCaller) +
                              frame("01.06.26 10:00:05.00", kConnect, '<') +
                              frame("01.06.26 10:00:50.00", kDisconnect, '<');
    // With the phone book loaded, each line event gains a name field (empty while free), and the
    // status shows the caller's name in brackets.
    EXPECT_EQ(replay(trace, nullptr, {"\tline\t0", "\tstatus\t"}),
              "01.06.26 10:00:00.00\tline\t0\t1\tfrei\t\t\t\t\n"
              "01.06.26 10:00:00.00\tstatus\t5551234<030123456 (Meier)\n"
              "01.06.26 10:00:00.00\tline\t0\t1\tklingelt\t5551234\t030123456\tMeier\tSprache\n"
              "01.06.26 10:00:05.00\tline\t0\t1\t< belegt (00:00)\t5551234\t030123456\tMeier\t"
              "Sprache\n"
              "01.06.26 10:00:50.00\tstatus\t5551234<030123456 (Meier): 3490 aufgelegt\n"
              "01.06.26 10:00:50.00\tline\t0\t1\t< wartet\t5551234\t030123456\tMeier\tSprache\n");
    // The finished call also leaves one comma-separated line in VORLUND.TXT, starting at the
    // connect time 10:00:05 and ending in the numbers and the name.
    EXPECT_EQ(pm.read(out / "VORLUND.TXT"),
              "01.06.2026,10:00:05,00:46,1,<,5551234,030123456,Meier\r\n");
}

}  // namespace
}  // namespace vorlund::tools
