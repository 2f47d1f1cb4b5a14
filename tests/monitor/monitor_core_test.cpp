/*
 * Drives MonitorCore with frames written in hex and records, in order, every sound, status text,
 * tray update and redraw it reports, all through one Recorder. The fixture shows two controllers
 * of two B channels each before every test, so a log starts with that first drawing unless it is
 * cleared. The tests check when a decoded frame causes redraws, that status text is held back
 * while an alarm is active on the line, and that a sweep ends a call only after the clock has
 * moved on.
 */
#include "monitor/monitor_core.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/channel_table.h"
#include "tests/support/bytes.h"
#include "tests/support/private_machine.h"

namespace vorlund::monitor {
namespace {

// A SETUP broadcast to the line for "123" on B channel 1, then the line's
// terminal 0x8B answering it.
constexpr std::string_view kBroadcastSetup =
    "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70 04 C1 31 32 33";
constexpr std::string_view kConnectFrom8B = "00 8B 00 02 08 01 81 07";

// One object serves as sound player, status line, tray and channel observer, so all four outputs
// land in a single log, and the tests compare its order.
struct Recorder final : decode::SoundPlayer, decode::StatusLine, TrayView, ChannelObserver {
    void play(std::string_view file) override { log.push_back("sound " + std::string(file)); }
    void show(std::string_view text) override { log.push_back("status " + std::string(text)); }
    void update_tray(int controller_index, int first, int second) override {
        log.push_back("tray " + std::to_string(controller_index) + " " + std::to_string(first) +
                      " " + std::to_string(second));
    }
    void channels_redrawn(int controller) override {
        log.push_back("redrawn " + std::to_string(controller));
    }
    std::vector<std::string> log;
};

class MonitorCoreTest : public ::testing::Test {
  protected:
    MonitorCoreTest() {
        // Every controller gets two B channels and two controllers are shown. That is why the
        // first log holds exactly two tray and redraw pairs and the line table four lines.
        std::array<int, decode::kMaxControllers> b_channels{};
        b_channels.fill(2);
        core.show_controllers(2, b_channels);
    }

    testing::PrivateMachine pm;
    settings::SettingsSwitches switches;
    lib::GermanTexts texts;
    decode::PlainDialerLists lists{decode::DialerLists{}};
    decode::ChannelTable lines;
    Recorder out;
    // alarms is left null while tray and channels point at the recorder. The channel table is a
    // real one, so line_count can be read back.
    MonitorCore core{pm.machine(),
                     switches,
                     texts,
                     lists,
                     MonitorPlaces{.program_dir = pm.dir("program").string(), .data_dir = {}},
                     MonitorOutputs{.sounds = out,
                                    .status_line = out,
                                    .channel_list = lines,
                                    .alarms = nullptr,
                                    .tray = &out,
                                    .channels = &out}};
};

TEST_F(MonitorCoreTest, AFrameThatMattersRedrawsItsControllerAndTheTray) {
    // The first drawing of both controllers' lines.
    EXPECT_EQ(out.log,
              (std::vector<std::string>{"tray 0 -1 -1", "redrawn 1", "tray 1 -1 -1", "redrawn 2"}));
    EXPECT_EQ(lines.line_count(), 4);

    out.log.clear();
    // decode returns true because the frame changed a line. The reports come as sound, status,
    // tray for index 1 and then the redraw of controller 2, so tray indices count from 0 and
    // controller numbers from 1.
    EXPECT_TRUE(core.decode(2, testing::hex_bytes(kBroadcastSetup)));
    // The call notice on the status line; controller 2's slots start at 60.
    EXPECT_EQ(out.log, (std::vector<std::string>{"sound klingeln.wav", "status 123<?",
                                                 "tray 1 60 -1", "redrawn 2"}));
    EXPECT_TRUE(core.calls_in_use());

    // A frame that changes nothing on the lines redraws nothing.
    out.log.clear();
    EXPECT_FALSE(core.decode(1, testing::hex_bytes("02 01 01 1B")));
    EXPECT_TRUE(out.log.empty());

    // The timer's status-only redraw leaves the tray and the observer alone.
    core.refresh_channels(2, true);
    EXPECT_TRUE(out.log.empty());
}

TEST_F(MonitorCoreTest, TheStatusLineIsTheAlarmsWhileItIsActive) {
    out.log.clear();
    core.show_status("AVM Berlin");
    EXPECT_EQ(out.log, std::vector<std::string>{"status AVM Berlin"});
    // Setting the line's alarm flag directly is enough to make show_status drop its text.
    core.monitor().line().alarm_active = true;
    out.log.clear();
    core.show_status("Verbindung zur CAPI verloren - neue Anmeldung folgt");
    EXPECT_TRUE(out.log.empty());
}

TEST_F(MonitorCoreTest, TheSweepEndsCallsNobodyClearedAndRedrawsTheirLines) {
    ASSERT_TRUE(core.decode(1, testing::hex_bytes(kBroadcastSetup)));
    ASSERT_TRUE(core.decode(1, testing::hex_bytes(kConnectFrom8B)));
    out.log.clear();
    // A sweep right after the connect leaves the call in place.
    core.sweep();
    EXPECT_TRUE(core.calls_in_use());
    // Long after the supervision time with the link silent: the call ends.
    pm.clock.advance_ms(3'600'000);
    core.sweep();
    EXPECT_FALSE(core.calls_in_use());
    EXPECT_FALSE(out.log.empty());
    // The last entry redraws controller 1, the controller both frames were decoded on.
    EXPECT_EQ(out.log.back(), "redrawn 1");
}

}  // namespace
}  // namespace vorlund::monitor
