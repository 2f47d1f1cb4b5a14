/*
 * Tests that StepReplay walks through STEP.TXT in the program directory one recorded frame per
 * step. Each frame goes to a LineMonitor, and the replay reports to a StepView. RecordingView
 * keeps every view call in order, so a test can check the file names shown, the status texts and
 * the controllers refreshed.
 */
#include "decode/step_replay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/text_source.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

// Stores each view call in place of drawing anything. The vectors stay empty until the replay
// calls the view.
struct RecordingView final : StepView {
    void show_replay_file(std::string_view name) override { files.emplace_back(name); }
    void show_status(std::string_view text) override { statuses.emplace_back(text); }
    void refresh_channels(int controller) override { refreshed.push_back(controller); }
    std::vector<std::string> files;
    std::vector<std::string> statuses;
    std::vector<int> refreshed;
};

// Two recorded frames: a broadcast SETUP on the single controller's line (a
// blank controller column) and its CONNECT on controller 2.
constexpr std::string_view kTwoBlocks =
    "06.12.26 20:04:40.12  >UI    02 FF 03 08 01 01 05 18 01 89\r\n"
    "    SETUP             TEI=FF CallRef=01\r\n"
    "       B-Channel      01\r\n"
    "\r\n"
    "06.12.26 20:04:45.00 2<I     00 8B 00 02 08 01 81 07\r\n"
    "    CONNECT           TEI=8B CallRef=01\r\n";

class StepReplayTest : public ::testing::Test {
  protected:
    testing::PrivateMachine machine;
    settings::SettingsSwitches switches;
    lib::GermanTexts texts;
    std::filesystem::path program = machine.dir("program");
    LineMonitor monitor{machine.clock, switches, texts,
                        [this](std::string_view name) { return (program / name).string(); }};
    RecordingView view;
    // Declared after the monitor and the view, so both exist when the replay is constructed.
    StepReplay replay{monitor, program, view};
};

TEST_F(StepReplayTest, EachStepDecodesOneFrameAndShowsItsFirstDecoderLine) {
    machine.write(program / "step.txt", kTwoBlocks);
    ASSERT_TRUE(replay.available());
    // A call left from before the replay is forgotten when it starts.
    monitor.calls().slot(5).state = kStateConnected;

    replay.step();
    // The file was written as step.txt, but the view is given the name in capitals.
    EXPECT_EQ(view.files, std::vector<std::string>{"STEP.TXT"});
    EXPECT_EQ(view.refreshed.size(), 23u);  // every controller, then controller 1
    EXPECT_EQ(view.refreshed.back(), 1);
    EXPECT_EQ(monitor.calls().slot(5).state, kStateFree);
    // Slot 0 is the first call slot of controller 1, where the broadcast SETUP lands.
    EXPECT_EQ(monitor.calls().slot(0).state, kStateSetUp);
    EXPECT_EQ(monitor.line().trace_mark, ' ');  // the replay sets no marks
    EXPECT_EQ(view.statuses, std::vector<std::string>{"SETUP             TEI=FF CallRef=01"});

    replay.step();
    // Slot kSlotsPerController is the first slot of controller 2, since the CONNECT line names
    // controller 2.
    EXPECT_EQ(monitor.calls().slot(kSlotsPerController).state, kStateConnected);
    EXPECT_EQ(view.refreshed.back(), 2);
    EXPECT_EQ(view.statuses.back(), "CONNECT           TEI=8B CallRef=01");
    EXPECT_TRUE(replay.is_open());

    // Past the last frame, the replay closes the file, shows a finished status and clears the file
    // name by showing an empty one.
    replay.step();
    EXPECT_FALSE(replay.is_open());
    EXPECT_EQ(view.statuses.back(), "Step.txt finished");
    EXPECT_EQ(view.files, (std::vector<std::string>{"STEP.TXT", ""}));

    // The next step starts the replay anew.
    replay.step();
    EXPECT_TRUE(replay.is_open());
    EXPECT_EQ(view.statuses.back(), "SETUP             TEI=FF CallRef=01");
}

// Without STEP.TXT, available() is false and step() makes no view call at all.
TEST_F(StepReplayTest, WithoutStepTxtTheCommandDoesNothing) {
    EXPECT_FALSE(replay.available());
    replay.step();
    EXPECT_FALSE(replay.is_open());
    EXPECT_TRUE(view.files.empty());
    EXPECT_TRUE(view.statuses.empty());
    EXPECT_TRUE(view.refreshed.empty());
}

}  // namespace
}  // namespace vorlund::decode
