/*
 * Shared scaffolding for decoder tests that follow whole calls. Recording fakes collect what the
 * decoder shows on the status line, plays, raises as alarms or asks the phone book. CallTracking
 * builds a LineMonitor on a private machine, with a DialerWatch and a CallLog hooked into its
 * hooks. Tests feed hex frames through feed(), move the clock with wait_seconds() and read back
 * the written log with call_log().
 */
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "decode/call_log.h"
#include "decode/dialer_watch.h"
#include "decode/line_monitor.h"
#include "lib/text_source.h"
#include "tests/support/bytes.h"
#include "tests/support/private_machine.h"

namespace vorlund::decode::testing {

struct RecordingStatusLine final : StatusLine {
    void show(std::string_view text) override { shown.emplace_back(text); }
    std::vector<std::string> shown;
};

struct RecordingSoundPlayer final : SoundPlayer {
    void play(std::string_view file_name) override { played.emplace_back(file_name); }
    std::vector<std::string> played;
};

struct RecordingAlarms final : AlarmListener {
    void alarm_raised(std::string_view calling, std::string_view called) override {
        // Each alarm is kept as calling>called, the form the dialer tests compare against.
        raised.push_back(std::string(calling) + ">" + std::string(called));
    }
    std::vector<std::string> raised;
};

struct TestLists final : DialerListSource {
    DialerLists read() const override { return value; }
    DialerLists value;
};

// A phone book of whole numbers; records what it was asked.
struct FakeNames final : PartyNames {
    bool available() const override { return present; }
    std::string name_of(bool incoming, std::string_view other,
                        std::string_view own) const override {
        // Every query is recorded as in: or out: followed by other/own, even when no name is
        // found; an unknown number gives an empty name.
        asked.push_back((incoming ? "in:" : "out:") + std::string(other) + "/" + std::string(own));
        const auto found = names.find(std::string(other));
        return found == names.end() ? std::string() : found->second;
    }
    bool present = true;
    std::map<std::string, std::string> names;
    mutable std::vector<std::string> asked;
};

constexpr platform::LocalTime kFixtureStart{2026, 12, 6, 20, 4, 40, 12, 0};

// A monitor with the dialer watch and the call log wired in, on a private
// machine whose clock starts at kFixtureStart.
class CallTracking {
  public:
    // watch and log take monitor.line() and program in their initialisers. This works only because
    // monitor and program are declared above them; reordering the members would hand them
    // unconstructed objects.
    explicit CallTracking(const PartyNames* party_names = nullptr)
        : watch(monitor.line(), party_names, lists, nullptr, program.string() + "/", &alarms),
          log(monitor.line(), switches, machine.clock, texts, watch, party_names,
              (program / "VORLUND.TXT").string(), monitor.hooks()) {
        machine.clock.set(kFixtureStart);
        monitor.line().last_link_activity = platform::seconds_value(kFixtureStart);
        switches.log_calls = true;
        monitor.hooks().watch = &watch;
        monitor.hooks().completion = &log;
    }

    bool feed(std::string_view hex, int controller = 1) {
        // The hex text is turned into bytes first; the result is whatever decode_frame reports for
        // that frame.
        return monitor.decode_frame(controller, vorlund::testing::hex_bytes(hex));
    }
    void wait_seconds(int seconds) {
        machine.clock.advance_ms(static_cast<std::uint32_t>(seconds) * 1000);
    }
    // Reads the file the CallLog was given as its output, VORLUND.TXT in the program directory.
    std::string call_log() const { return machine.read(program / "VORLUND.TXT"); }

    vorlund::testing::PrivateMachine machine;
    settings::SettingsSwitches switches;
    lib::GermanTexts texts;
    RecordingStatusLine status;
    RecordingSoundPlayer sounds;
    RecordingAlarms alarms;
    TestLists lists;
    std::filesystem::path program = machine.dir("program");
    LineMonitor monitor{machine.clock, switches, texts,
                        [this](std::string_view name) { return (program / name).string(); },
                        DecoderHooks{.sounds = &sounds, .status_line = &status}};
    DialerWatch watch;
    CallLog log;
};

}  // namespace vorlund::decode::testing
