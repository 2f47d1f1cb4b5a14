/*
 * Drives LineMonitor with hex-written D-channel frames and checks what it leaves behind: call
 * slots, sounds, calls to the completion and redirection hooks, and the trace file. The fixture
 * wires the monitor to a private machine whose clock the tests move and to settings switches they
 * flip. It also connects recording fakes that note each hook call. Frames go in through
 * decode_frame, and supervision runs by calling sweep until it returns 0. The last tests feed
 * controllers outside the table and random bytes, then check that nothing was touched and that a
 * clean call still decodes.
 */
#include "decode/line_monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "lib/text_source.h"
#include "tests/decode/controller_numbers.h"
#include "tests/support/bytes.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode {
namespace {

using testing::hex_bytes;

// Keeps every played file name in call order, duplicates included, so a test compares the whole
// sequence of sounds.
struct RecordingSounds final : SoundPlayer {
    void play(std::string_view file_name) override { played.emplace_back(file_name); }
    std::vector<std::string> played;
};

// Notes each slot index the monitor logs or shows as disconnected; log_call answers with
// log_opens, so a test can make logging fail and watch for the retry.
struct RecordingCompletion final : CallCompletion {
    bool log_call(int slot) override {
        logged.push_back(slot);
        return log_opens;
    }
    void show_disconnect(int slot, std::span<const std::uint8_t>) override {
        disconnects.push_back(slot);
    }
    // With false the monitor leaves the slot's logged flag off and tries the log again later
    // (HangupPlaysOnceWhileTheLogIsRetried).
    bool log_opens = true;
    std::vector<int> logged;
    std::vector<int> disconnects;
};

// Joins controller, note and called number with '|' per call, so one string per redirection is
// compared, e.g. "1|56|" for controller 1, note 56 and an empty called number.
struct RecordingRedirections final : RedirectionLog {
    void log_redirection(int controller, std::string_view note, std::string_view called) override {
        calls.push_back(std::to_string(controller) + "|" + std::string(note) + "|" +
                        std::string(called));
    }
    std::vector<std::string> calls;
};

// Frames of one incoming call: offered to all terminals, answered by the
// terminal with TEI octet 0x8B, cleared by it.
constexpr std::string_view kBroadcastSetup =
    "02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70 04 C1 31 32 33";
constexpr std::string_view kConnectFrom8B = "00 8B 00 02 08 01 81 07";
constexpr std::string_view kDisconnectFrom8B = "00 8B 02 02 08 01 81 45 08 02 80 90";
constexpr std::string_view kReleaseTo8B = "02 8B 04 04 08 01 01 4D";
constexpr std::string_view kReleaseCompleteFrom8B = "00 8B 06 06 08 01 81 5A";

// The clock's start; trace lines begin with its text form, and slot start times and link activity
// are compared against it.
constexpr platform::LocalTime kStart{2026, 12, 6, 20, 4, 40, 12, 0};

class LineMonitorTest : public ::testing::Test {
  protected:
    // Marks the link as active at the start second, so the silent-line rule of sweep counts from
    // kStart and not from an earlier value.
    LineMonitorTest() {
        machine.clock.set(kStart);
        monitor.line().last_link_activity = platform::seconds_value(kStart);
    }

    bool feed(std::string_view hex, int controller = 1) {
        return monitor.decode_frame(controller, hex_bytes(hex));
    }
    // Moves the clock on; with `keep_line_alive` an RR frame shows the link
    // is still up.
    void wait_seconds(int seconds, bool keep_line_alive = false) {
        // Seconds to milliseconds: 30 becomes 30000.
        machine.clock.advance_ms(static_cast<std::uint32_t>(seconds) * 1000);
        if (keep_line_alive) {
            // An RR frame moves last_link_activity to now
            // (LinkActivityIsNotedForRRAndUIFramesOnly), so the silent-line rule stays quiet while
            // a per-call timeout is tested.
            feed("02 01 01 1B");
        }
    }
    // Collects each non-zero value of sweep until it returns 0; the tests read them as controllers
    // whose calls were ended, e.g. {1, 2} when both lines go silent.
    std::vector<int> sweep_all() {
        std::vector<int> controllers;
        for (int c = monitor.sweep(); c != 0; c = monitor.sweep()) {
            controllers.push_back(c);
        }
        return controllers;
    }
    // The index runs over all controllers: controller c's first slot is (c - 1) *
    // kSlotsPerController.
    const CallSlot& slot(int index) const { return monitor.calls().slot(index); }
    // The tests expect empty text here when no line was traced.
    std::string trace() const { return machine.read(program / "TRACE.TXT"); }

    testing::PrivateMachine machine;
    settings::SettingsSwitches switches;
    lib::GermanTexts texts;
    RecordingSounds sounds;
    RecordingCompletion completion;
    RecordingRedirections redirections;
    std::filesystem::path program = machine.dir("program");
    // Declared after the clock, switches, texts, recorders and program, which it uses, so they are
    // built first; the lambda puts each file name the monitor asks for into the program directory.
    LineMonitor monitor{machine.clock, switches, texts,
                        [this](std::string_view name) { return (program / name).string(); },
                        DecoderHooks{&sounds, nullptr, nullptr, &completion, &redirections}};
};

// Slot 0 is controller 1's first free slot; the incoming call gets a 30-second timeout, a pending
// log and the ringing sound.
TEST_F(LineMonitorTest, BroadcastSetupTakesTheFirstFreeSlot) {
    EXPECT_TRUE(feed(kBroadcastSetup));

    const CallSlot& s = slot(0);
    EXPECT_EQ(s.state, kStateSetUp);
    EXPECT_EQ(s.tei, 0xFF);
    EXPECT_EQ(s.call_reference, 1);
    EXPECT_TRUE(s.incoming);
    EXPECT_EQ(s.bearer, 0x00);
    EXPECT_EQ(s.b_channel, 1);
    EXPECT_EQ(s.called_number, "123");
    EXPECT_TRUE(s.calling_number.empty());
    EXPECT_EQ(s.service, 1);
    EXPECT_EQ(s.timeout, 30u);
    EXPECT_EQ(s.start_time, kStart);
    EXPECT_TRUE(s.log_pending);
    // Found for controller 1 and B channel 1, but connected stays false until a CONNECT.
    const ChannelSelection shown = monitor.calls().select_for_channel(1, 1);
    EXPECT_EQ(shown.slot, 0);
    EXPECT_FALSE(shown.connected);
    EXPECT_EQ(sounds.played, std::vector<std::string>{"klingeln.wav"});
}

// The frame line wraps after 16 bytes onto a line indented to the hex column, then the decoder
// lines follow, each ended by CR LF.
TEST_F(LineMonitorTest, BroadcastSetupIsTracedLineForLine) {
    switches.trace = true;
    feed(kBroadcastSetup);
    EXPECT_EQ(trace(),
              "06.12.26 20:04:40.12   UI    02 FF 03 08 01 01 05 04 03 80 90 A3 18 01 89 70\r\n"
              "                             04 C1 31 32 33\r\n"
              "    SETUP             TEI=FF CallRef=01\r\n"
              "       Bearer         speech \r\n"
              "       B-Channel      01\r\n"
              "       Called Party   123\r\n"
              "         Subscriber number\r\n"
              "         ISDN/Telephony numbering plan\r\n");
}

// A CONNECT 5 s after the SETUP stores connect_time as kStart + 5 and hands the slot to the
// answering TEI 8B. DISCONNECT ends and logs the call once, and RELEASE frees the slot.
// show_disconnect is reached twice for slot 0 while log_call is reached once.
TEST_F(LineMonitorTest, IncomingCallIsAnsweredEndedOnceAndFreed) {
    feed(kBroadcastSetup);
    wait_seconds(5);
    EXPECT_TRUE(feed(kConnectFrom8B));
    EXPECT_EQ(slot(0).state, kStateConnected);
    EXPECT_TRUE(slot(0).active);
    EXPECT_EQ(slot(0).tei, 0x8B);
    EXPECT_EQ(slot(0).connect_time, platform::seconds_value(kStart) + 5);
    EXPECT_TRUE(monitor.calls().select_for_channel(1, 1).connected);

    wait_seconds(64);
    feed(kDisconnectFrom8B);
    EXPECT_FALSE(slot(0).active);
    // After DISCONNECT the slot gets the same 30-second supervision as a new SETUP.
    EXPECT_EQ(slot(0).timeout, 30u);
    EXPECT_TRUE(slot(0).logged);
    feed(kReleaseTo8B);
    EXPECT_EQ(slot(0).state, kStateFree);
    feed(kReleaseCompleteFrom8B);

    EXPECT_EQ(completion.logged, std::vector<int>{0});
    EXPECT_EQ(completion.disconnects, (std::vector<int>{0, 0}));
    EXPECT_EQ(sounds.played,
              (std::vector<std::string>{"klingeln.wav", "connect.wav", "hangup.wav"}));
    // -1: no slot is selected for the channel once the call is freed.
    EXPECT_EQ(monitor.calls().select_for_channel(1, 1).slot, -1);
}

TEST_F(LineMonitorTest, HangupPlaysOnceWhileTheLogIsRetried) {
    completion.log_opens = false;
    feed(kBroadcastSetup);
    feed(kConnectFrom8B);
    feed(kDisconnectFrom8B);
    // log_call returned false, so the log stays owed to the slot.
    EXPECT_FALSE(slot(0).logged);
    feed(kReleaseTo8B);

    // The log that could not be opened is tried again at the RELEASE, the
    // hangup sound is not played again.
    EXPECT_EQ(completion.logged, (std::vector<int>{0, 0}));
    EXPECT_EQ(sounds.played,
              (std::vector<std::string>{"klingeln.wav", "connect.wav", "hangup.wav"}));
}

// Sound off stops playback only; the call is still logged once.
TEST_F(LineMonitorTest, NoSoundsWithTheSoundSwitchOff) {
    switches.sound = false;
    feed(kBroadcastSetup);
    feed(kConnectFrom8B);
    feed(kDisconnectFrom8B);
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_EQ(completion.logged, std::vector<int>{0});
}

// The network's SETUP_ACK answers with the flag bit set on reference 05; it still finds slot 0, so
// the flag is masked for the lookup and no second call is opened in slot 1.
TEST_F(LineMonitorTest, BothDirectionsOfACallFindTheSameSlot) {
    switches.trace = true;
    feed("00 8B 00 00 08 01 05 05 70 03 80 35 35");  // SETUP from a terminal, reference 05
    feed("02 8B 00 02 08 01 85 0D");                 // SETUP_ACK, the flag bit set
    EXPECT_EQ(slot(0).state, kStateProceeding);
    EXPECT_FALSE(slot(0).incoming);
    EXPECT_EQ(slot(1).state, kStateFree);

    const std::string lines = trace();
    EXPECT_NE(lines.find("\r\n    SETUP             TEI=8B CallRef=05\r\n"), std::string::npos);
    EXPECT_NE(lines.find("\r\n    SETUP_ACK         TEI=8B CallRef=05\r\n"), std::string::npos);
}

// The CONNECT from TEI 8D takes over the broadcast call, so clearing messages from 8B no longer
// match it and end nothing.
TEST_F(LineMonitorTest, ConnectFromAnotherTerminalClaimsTheOfferedCall) {
    feed(kBroadcastSetup);
    feed("00 8D 00 02 08 01 81 07");
    EXPECT_EQ(slot(0).tei, 0x8D);
    // Clearing messages of the terminal that did not answer leave the call alone.
    feed("00 8B 02 02 08 01 81 45 08 02 80 90");
    feed("00 8B 04 04 08 01 81 5A");
    EXPECT_EQ(slot(0).state, kStateConnected);
    EXPECT_TRUE(slot(0).active);
    EXPECT_TRUE(completion.logged.empty());
}

// Two connected calls on controllers 1 and 2 with no RR frame: one second past the minute, sweep
// ends both calls, but neither call is logged and no hangup sound is played.
TEST_F(LineMonitorTest, SilentLineLosesEveryCallWithoutCallEnd) {
    feed(kBroadcastSetup);
    feed(kConnectFrom8B);
    feed("02 FF 03 08 01 02 05 04 03 80 90 A3 18 01 8A", 2);
    feed("00 8B 00 02 08 01 82 07", 2);
    wait_seconds(60);
    EXPECT_TRUE(sweep_all().empty());  // exactly a minute is not yet silent

    wait_seconds(1);
    EXPECT_EQ(sweep_all(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(completion.logged.empty());
    EXPECT_EQ(sounds.played.back(), "connect.wav");
}

// RR frames keep the link alive, so only the call's own supervision counts: at 29 s sweep does
// nothing, at 30 s it frees the slot, logs the call once and plays the hangup sound.
TEST_F(LineMonitorTest, SupervisionEndsAnUnansweredOutgoingCall) {
    feed("00 8B 00 00 08 01 07 05 04 03 80 90 A3 70 05 81 30 31 37 30");  // SETUP
    feed("02 8B 00 02 08 01 87 0D 18 01 89");                             // SETUP_ACK
    ASSERT_EQ(slot(0).state, kStateProceeding);
    wait_seconds(29, true);
    EXPECT_TRUE(sweep_all().empty());

    wait_seconds(1, true);
    EXPECT_EQ(sweep_all(), std::vector<int>{1});
    EXPECT_EQ(slot(0).state, kStateFree);
    EXPECT_EQ(completion.logged, std::vector<int>{0});
    EXPECT_EQ(sounds.played.back(), "hangup.wav");
}

// The call ended at DISCONNECT; when its 30 s run out the slot is freed, but neither log_call nor
// the hangup sound is repeated.
TEST_F(LineMonitorTest, SupervisionFreesACallEndedAtDisconnectWithoutASecondEnd) {
    feed(kBroadcastSetup);
    feed(kConnectFrom8B);
    feed(kDisconnectFrom8B);
    wait_seconds(30, true);

    EXPECT_EQ(sweep_all(), std::vector<int>{1});
    EXPECT_EQ(completion.logged, std::vector<int>{0});
    EXPECT_EQ(std::count(sounds.played.begin(), sounds.played.end(), "hangup.wav"), 1);
}

// A freed slot keeps its old call reference, and a CALL_PROCEEDING with that reference from TEI 8D
// sets the slot up anew as an outgoing call, taking B channel 2 from the message.
TEST_F(LineMonitorTest, CallProceedingSetsUpAFreeSlotWhateverReferenceItHeld) {
    feed("00 8B 00 00 08 01 05 05 70 03 80 35 35");
    feed("00 8B 02 00 08 01 05 5A");  // RELEASE_COMPLETE: slot 0 free, reference 5 stays
    ASSERT_EQ(slot(0).state, kStateFree);
    ASSERT_EQ(slot(0).call_reference, 5);

    feed("02 8D 00 02 08 01 85 02 18 01 8A");  // CALL_PROCEEDING, same reference
    EXPECT_EQ(slot(0).state, kStateProceeding);
    EXPECT_EQ(slot(0).tei, 0x8D);
    EXPECT_FALSE(slot(0).incoming);
    EXPECT_EQ(slot(0).b_channel, 2);
}

// Unlike the SETUP_ACK in BothDirectionsOfACallFindTheSameSlot, CALL_PROCEEDING for a call already
// held leaves it in kStateSetUp.
TEST_F(LineMonitorTest, CallProceedingKeepsTheStateOfAKnownCall) {
    feed("00 8B 00 00 08 01 05 05 70 03 80 35 35");
    feed("02 8B 00 02 08 01 85 02");
    EXPECT_EQ(slot(0).state, kStateSetUp);
    EXPECT_EQ(sounds.played.back(), "ruf.wav");
}

// Controller 1 is filled with SETUPs whose reference, patched into byte 5, runs from 1 to
// kSlotsPerController. One more SETUP is dropped. A SETUP_ACK for an unknown reference still gets
// a slot: the controller is reset, slot 0 takes the call, and slot 1 becomes the first free slot.
TEST_F(LineMonitorTest, FullControllerDropsSetupsAndIsResetForOtherMessages) {
    for (int reference = 1; reference <= kSlotsPerController; ++reference) {
        std::vector<std::uint8_t> setup = hex_bytes("02 FF 03 08 01 00 05");
        setup[5] = static_cast<std::uint8_t>(reference);
        monitor.decode_frame(1, setup);
    }
    ASSERT_EQ(monitor.calls().find_free(1), -1);
    feed("02 FF 03 08 01 7F 05");  // a 61st SETUP is dropped
    EXPECT_EQ(monitor.calls().find_call(1, 0x7F, 0xFF), -1);

    feed("02 8B 00 02 08 01 FE 0D");  // SETUP_ACK for an unknown call
    // 0xFE with the flag bit masked off gives 0x7E.
    EXPECT_EQ(slot(0).call_reference, 0x7E);
    EXPECT_EQ(slot(0).state, kStateProceeding);
    EXPECT_EQ(monitor.calls().find_free(1), 1);
}

// SUSPEND_ACK parks the call: it becomes inactive, gets a 180-second timeout and is found by
// find_parked. Any RESUME_ACK on the controller then takes it over with a new TEI and reference,
// clears the timeout and plays ringing and connect again.
TEST_F(LineMonitorTest, ParkedCallIsResumedByAnyResumeAck) {
    feed(kBroadcastSetup);
    feed(kConnectFrom8B);
    feed("02 8B 02 02 08 01 01 2D");  // SUSPEND_ACK
    EXPECT_EQ(slot(0).state, kStateConnected);
    EXPECT_FALSE(slot(0).active);
    EXPECT_EQ(slot(0).timeout, 180u);
    EXPECT_EQ(monitor.calls().find_parked(1), 0);

    feed("02 8F 00 04 08 01 93 2E");  // RESUME_ACK to another terminal, new reference
    EXPECT_TRUE(slot(0).active);
    EXPECT_EQ(slot(0).tei, 0x8F);
    // 0x93 with the flag bit masked off.
    EXPECT_EQ(slot(0).call_reference, 0x13);
    EXPECT_EQ(slot(0).timeout, 0u);
    EXPECT_EQ(sounds.played, (std::vector<std::string>{"klingeln.wav", "connect.wav",
                                                       "klingeln.wav", "connect.wav"}));
}

// A SUSPEND_ACK matching no call takes no slot and plays nothing.
TEST_F(LineMonitorTest, SuspendAckWithoutCallChangesNothing) {
    feed("02 8B 02 02 08 01 01 2D");
    EXPECT_EQ(monitor.calls().find_free(1), 0);
    EXPECT_TRUE(sounds.played.empty());
}

// frame_sent_locally is read when the DISCONNECT is decoded and copied into the slot as
// local_clear.
TEST_F(LineMonitorTest, LocalDisconnectIsMarkedOnlyWhenOurAdapterSentIt) {
    feed(kBroadcastSetup);
    feed(kConnectFrom8B);
    monitor.line().frame_sent_locally = true;
    feed(kDisconnectFrom8B);
    EXPECT_TRUE(slot(0).local_clear);
}

// One row: input frame, the layer2 switch, the expected frame line, and decode_frame's expected
// result.
struct FrameCase {
    std::string_view frame;
    bool layer2;
    std::string_view line;  // the frame line after the head; empty: no line
    bool decoded;
};

TEST_F(LineMonitorTest, FramesAreLabelledAndTracedByTheirControlOctet) {
    const FrameCase cases[] = {
        {"02 01 01 1B", false, "", false},
        {"02 01 01 1B", true, "RR    02 01 01 1B", false},
        {"00 7F 7F", true, "SABME 00 7F 6F", false},
        {"00 7F 7F", false, "", false},
        {"02 7F 73", true, "UA    02 7F 63", false},
        {"00 8B 23", true, "23    00 8B 23", false},
        {"02 FF 03 0F 12 34 02 00", true, "", false},  // TEI management
        {"02 FF 03", true, "", false},                 // UI without discriminator
        {"02 FF 13 08 01 01 05", false, "UI    02 FF 03 08 01 01 05", true},
        {"00 8B 00 02 08 01 81 01", false, "I     00 8B 00 02 08 01 81 01", true},
        {"00 8B 00 02 08 02", false, "I     00 8B 00 02 08 02", false},  // too short
        {"00 8B 00", false, "I     00 8B 00", false},
        {"02 FF 03 08 01", false, "UI    02 FF 03 08 01", false},
    };
    switches.trace = true;
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.frame);
        // Each case starts with no trace file, and reset_files drops what the monitor knew of the
        // old one.
        std::filesystem::remove(program / "TRACE.TXT");
        monitor.trace().reset_files();
        switches.layer2 = c.layer2;
        EXPECT_EQ(feed(c.frame), c.decoded);
        const std::string written = trace();
        if (c.line.empty()) {
            EXPECT_EQ(written, "");
        } else {
            // 23 is the time stamp's 20 characters plus a blank, the controller column and the
            // mark; only the frame line and its CR LF are compared.
            EXPECT_EQ(written.substr(0, 23 + c.line.size() + 2),
                      "06.12.26 20:04:40.12   " + std::string(c.line) + "\r\n");
        }
    }
}

// Only RR and UI frames move last_link_activity to the clock's second: SABME leaves it, RR at 10 s
// sets before + 10, a TEI-management UI at 20 s sets before + 20.
TEST_F(LineMonitorTest, LinkActivityIsNotedForRRAndUIFramesOnly) {
    const std::uint32_t before = monitor.line().last_link_activity;
    wait_seconds(10);
    feed("00 7F 7F");
    EXPECT_EQ(monitor.line().last_link_activity, before);
    feed("02 01 01 1B");
    EXPECT_EQ(monitor.line().last_link_activity, before + 10);
    wait_seconds(10);
    feed("02 FF 03 0F 12 34 02 00");
    EXPECT_EQ(monitor.line().last_link_activity, before + 20);
}

// A three-octet reference gets no message line, no reference prints CallRef=00 with an unknown
// type as Q931(99), and a two-octet reference prints only its low octet.
TEST_F(LineMonitorTest, MessageLinesNameEveryTypeAndSkipBadReferenceLengths) {
    switches.trace = true;
    feed("02 8B 00 02 08 03 01 02 03 05");  // call reference length 3: no message line
    feed("02 8B 00 02 08 00 99");           // no call reference, unknown type
    feed("02 8B 00 02 08 02 12 34 79");     // two-octet reference, flag bit and high octet off

    const std::string lines = trace();
    EXPECT_EQ(lines.find("CallRef=01"), std::string::npos);
    EXPECT_NE(lines.find("\r\n    Q931(99)          TEI=8B CallRef=00\r\n"), std::string::npos);
    EXPECT_NE(lines.find("\r\n    CONGESTIONCONTROL TEI=8B CallRef=34\r\n"), std::string::npos);
}

// The mark sits at offset 22 of the frame line only and is reset to a blank after that one frame.
TEST_F(LineMonitorTest, TraceMarkStandsOnlyInTheFrameLine) {
    switches.trace = true;
    monitor.line().trace_mark = '>';
    feed("02 FF 03 08 01 01 05 18 01 89");
    const std::string lines = trace();
    EXPECT_EQ(lines.substr(20, 9), "  >UI    ");
    EXPECT_NE(lines.find("\r\n    SETUP "), std::string::npos);
    EXPECT_EQ(monitor.line().trace_mark, ' ');
}

// For controllers outside the table, with 1 or kMaxControllers configured, nothing may change: no
// trace, slot, sound, log or redirection. This must hold through the monitor and through a
// Q931Decoder and LapdDecoder sharing its line.
TEST_F(LineMonitorTest, FramesOfControllersOutsideTheTableAreIgnored) {
    switches.trace = true;
    switches.layer2 = true;
    // A diversion notice in a UI frame would reach the redirection log.
    const std::vector<std::string_view> frames = {
        kBroadcastSetup, "02 8B 00 02 08 01 FE 0D", kConnectFrom8B, "02 01 01 1B",
        "02 FF 03 08 01 01 62 1C 0F 91 A1 0C 02 01 01 02 01 0C 30 04 80 02 35 36"};
    // The two decoders on their own, sharing the monitor's line, leave these
    // frames and payloads alone too.
    Q931Decoder messages(monitor.line(), monitor.trace(), machine.clock, switches, texts,
                         monitor.hooks());
    LapdDecoder frames_only(monitor.line(), monitor.trace(), machine.clock, switches,
                            monitor.hooks(), messages);
    for (const int count : {1, kMaxControllers}) {
        monitor.line().controller_count = count;
        for (const int controller : kControllersOutsideTheTable) {
            SCOPED_TRACE("controller " + std::to_string(controller));
            for (const std::string_view frame : frames) {
                std::vector<std::uint8_t> bytes = hex_bytes(frame);
                EXPECT_FALSE(monitor.decode_frame(controller, bytes)) << frame;
                EXPECT_FALSE(frames_only.decode_frame(controller, bytes)) << frame;
                // The bytes after the first four go straight to decode_payload, bypassing frame
                // checks.
                messages.decode_payload(controller, 0xFF, std::span(bytes).subspan(4));
            }
        }
    }
    // Not even an empty trace file was created.
    EXPECT_TRUE(std::filesystem::is_empty(program));
    EXPECT_FALSE(monitor.line().trace_file_exists);
    for (int controller = 1; controller <= kMaxControllers; ++controller) {
        // Every controller's first slot is still free.
        EXPECT_EQ(monitor.calls().find_free(controller), (controller - 1) * kSlotsPerController);
    }
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(completion.logged.empty());
    EXPECT_TRUE(redirections.calls.empty());
    EXPECT_EQ(monitor.sweep(), 0);

    // The same frames on a controller of the table are traced and decoded.
    monitor.line().controller_count = 1;
    EXPECT_TRUE(feed(kBroadcastSetup));
    EXPECT_TRUE(feed(frames.back()));
    EXPECT_FALSE(trace().empty());
    EXPECT_EQ(redirections.calls, std::vector<std::string>{"1|56|"});
}

TEST_F(LineMonitorTest, CallEndOfASlotOutsideTheTableDoesNothing) {
    // Indexes below 0 or from kSlotCount up, including both int extremes, are ignored: no sound,
    // no log.
    for (const int index : {-1, kSlotCount, INT_MAX, INT_MIN}) {
        monitor.end_call(index);
    }
    EXPECT_TRUE(sounds.played.empty());
    EXPECT_TRUE(completion.logged.empty());
}

// 3000 fixed-seed frames go to controllers 1 to 3. Every third is a cut or altered copy of the
// broadcast SETUP, and the rest are random bytes of length 0 to 300, some forced to look like
// call-control UI. Every 100 rounds the clock jumps 20 s and sweep runs.
TEST_F(LineMonitorTest, AnyBytesAsAFrameAreDecodedSafely) {
    switches.trace = true;
    switches.layer2 = true;
    std::mt19937 random(1234);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    const std::vector<std::uint8_t> setup = hex_bytes(kBroadcastSetup);
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> frame;
        if (round % 3 == 0) {
            // A real frame cut short or with bytes changed.
            frame = setup;
            // Taking the length modulo size + 1 gives 0 up to the full SETUP, so empty frames
            // occur.
            frame.resize(static_cast<std::size_t>(length(random)) % (setup.size() + 1));
            if (!frame.empty()) {
                frame[static_cast<std::size_t>(byte(random)) % frame.size()] =
                    static_cast<std::uint8_t>(byte(random));
            }
        } else {
            frame.resize(static_cast<std::size_t>(length(random)));
            for (auto& b : frame) {
                b = static_cast<std::uint8_t>(byte(random));
            }
            if (frame.size() > 3 && round % 2 == 0) {
                frame[2] = 0x03;  // UI
                frame[3] = 0x08;  // call control
            }
        }
        // Only frames under three bytes have a fixed result; for the others decoding merely has to
        // return.
        const bool relevant = monitor.decode_frame(1 + round % 3, frame);
        if (frame.size() < 3) {
            EXPECT_FALSE(relevant) << round;
        }
        if (round % 100 == 0) {
            wait_seconds(20, round % 200 == 0);
            sweep_all();
        }
    }
    // Whatever the noise left behind, the monitor still tracks a clean call.
    monitor.reset_all();
    ASSERT_TRUE(feed(kBroadcastSetup));
    const int found = monitor.calls().find_call(1, 1, 0xFF);
    ASSERT_GE(found, 0);
    EXPECT_EQ(slot(found).state, kStateSetUp);
    EXPECT_EQ(slot(found).called_number, "123");
}

}  // namespace
}  // namespace vorlund::decode
