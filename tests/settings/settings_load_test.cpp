/*
 * Checks how load_settings fills a SettingsSwitches from the machine's registry and INI file.
 * Registry values win over the INI file, value names are compared without case, and each switch
 * has its own parsing rule. Every test runs on a fresh PrivateMachine, so nothing stored means the
 * defaults. The fixture writes the INI section, sets strings under kRegistryKey in the current
 * user's hive, and loads over a given start value.
 */
#include "settings/settings_load.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/support/private_machine.h"

namespace vorlund::settings {
namespace {

using platform::Hive;

constexpr std::string_view kRegistryKey = "Software\\Brennick\\Vorlund";

class SettingsLoadTest : public ::testing::Test {
  protected:
    // Always writes the [Vorlund] section header with CRLF line ends before the given lines,
    // replacing any earlier file.
    void ini(std::string_view lines) {
        pm.write(pm.machine().profiles.windows_dir() / "BRENNICK.INI",
                 "[Vorlund]\r\n" + std::string(lines));
    }
    void registry(std::string_view name, std::string_view value) {
        ASSERT_TRUE(pm.machine().registry.set_string(Hive::CurrentUser, kRegistryKey, name, value));
    }
    // load_settings changes `start` in place and the changed copy is returned, so each call begins
    // from the value passed in.
    SettingsSwitches load(SettingsSwitches start = {}, bool trace_box = true) {
        load_settings(start, pm.machine(), trace_box);
        return start;
    }

    testing::PrivateMachine pm;
};

TEST_F(SettingsLoadTest, NothingStoredGivesTheDefaults) {
    const SettingsSwitches before;
    EXPECT_TRUE(before.sound);
    EXPECT_TRUE(before.set_time);
    EXPECT_EQ(before.trace_mask, 65535u);
    EXPECT_EQ(before.tray_controller, 0);

    // Every switch is first moved away from its default, so the checks prove that each one is
    // overwritten even when nothing is stored; trace ends up false because load() reads it with
    // the trace box on.
    SettingsSwitches start;
    start.sound = false;
    start.popup_incoming = start.popup_outgoing = true;
    start.layer2 = true;
    start.set_time = false;
    start.log_calls = true;
    start.trace = true;
    start.trace_mask = 3;
    start.tray_controller = 5;
    const SettingsSwitches s = load(start);
    EXPECT_TRUE(s.sound);
    EXPECT_FALSE(s.popup_incoming);
    EXPECT_FALSE(s.popup_outgoing);
    EXPECT_FALSE(s.layer2);
    EXPECT_TRUE(s.set_time);
    EXPECT_FALSE(s.log_calls);
    EXPECT_FALSE(s.trace);
    EXPECT_EQ(s.trace_mask, 65535u);
    EXPECT_EQ(s.tray_controller, 0);
}

TEST_F(SettingsLoadTest, RegistryWinsOverTheIniFile) {
    ini("Sound=0\r\nLogCalls=1\r\nSetTime=0\r\nTraceMask=7\r\n");
    registry("sound", "1");       // value names are compared without case
    registry("SETTIME", "1xyz");  // only the first character counts
    const SettingsSwitches s = load();
    EXPECT_TRUE(s.sound);
    EXPECT_TRUE(s.log_calls);  // only in the INI file
    EXPECT_TRUE(s.set_time);
    EXPECT_EQ(s.trace_mask, 7u);

    // read_setting uses the same lookup: the registry value for Sound, the INI value for logcalls
    // found without regard to case, and the given default when neither source has the name.
    EXPECT_EQ(read_setting(pm.machine(), "Sound", "x"), "1");
    EXPECT_EQ(read_setting(pm.machine(), "logcalls", "x"), "1");
    EXPECT_EQ(read_setting(pm.machine(), "Missing", "dflt"), "dflt");
}

TEST_F(SettingsLoadTest, PopupSetsIncomingAndOutgoing) {
    struct Case {
        std::string_view value;
        bool incoming;
        bool outgoing;
    };
    // Expected results: 3 turns both on, 2 only outgoing, 1 only incoming, and 0, a non-digit or
    // an empty value turns both off, although the start has both on.
    for (const Case c :
         {Case{"3", true, true}, Case{"2", false, true}, Case{"1", true, false},
          Case{"0", false, false}, Case{"x", false, false}, Case{"", false, false}}) {
        SCOPED_TRACE(std::string(c.value));
        // Each case overwrites the same registry value, so earlier cases leave nothing behind.
        registry("Popup", c.value);
        SettingsSwitches start;
        start.popup_incoming = start.popup_outgoing = true;
        const SettingsSwitches s = load(start);
        EXPECT_EQ(s.popup_incoming, c.incoming);
        EXPECT_EQ(s.popup_outgoing, c.outgoing);
    }
}

TEST_F(SettingsLoadTest, Layer2KeepsItsValueUnlessZeroOrOne) {
    struct Case {
        std::string_view value;
        bool before;
        bool after;
    };
    // Only '0' and '1' change layer2; 'x' and an empty value keep the start value, checked from
    // both true and false.
    for (const Case c : {Case{"1", false, true}, Case{"0", true, false}, Case{"x", true, true},
                         Case{"x", false, false}, Case{"", true, true}}) {
        SCOPED_TRACE(std::string(c.value));
        registry("Layer2", c.value);
        SettingsSwitches start;
        start.layer2 = c.before;
        EXPECT_EQ(load(start).layer2, c.after);
    }
}

TEST_F(SettingsLoadTest, TraceMaskTakesTheLeadingDigits) {
    EXPECT_EQ(load().trace_mask, 65535u);
    struct Case {
        std::string_view value;
        std::uint32_t mask;
    };
    // Digits are read up to the first non-digit, giving 0 when there are none; 131071 shows that
    // values above the 65535 default are kept, and 99999999999 exceeds 32 bits and is expected to
    // stop at 4294967295, the largest uint32.
    for (const Case c : {Case{"255", 255}, Case{"12abc", 12}, Case{"abc", 0}, Case{"", 0},
                         Case{"131071", 131071}, Case{"99999999999", 4294967295u}}) {
        SCOPED_TRACE(std::string(c.value));
        registry("TraceMask", c.value);
        EXPECT_EQ(load().trace_mask, c.mask);
    }
}

TEST_F(SettingsLoadTest, TrayControllerComesFromTheRegistryOnly) {
    // The INI value is written first and ignored: with no registry value the index stays 0.
    ini("TrayController=3\r\n");
    EXPECT_EQ(load().tray_controller, 0);
    struct Case {
        std::string_view value;
        int index;
    };
    // The index is the stored number less one ('2' gives 1, '22' gives 21), and '0' and 'x' both
    // give 0; for the nine-digit value the expected 12345677 is one less than its first eight
    // digits.
    for (const Case c : {Case{"2", 1}, Case{"1", 0}, Case{"22", 21}, Case{"0", 0}, Case{"x", 0},
                         Case{"123456789", 12345677}}) {
        SCOPED_TRACE(std::string(c.value));
        registry("TrayController", c.value);
        EXPECT_EQ(load().tray_controller, c.index);
    }
}

TEST_F(SettingsLoadTest, TraceIsReadOnlyWithTheTraceBox) {
    registry("Trace", "1");
    // With the trace box the registry value decides in both directions; without it the start value
    // stays, whether the registry says 1 or 0.
    EXPECT_TRUE(load({}, true).trace);
    EXPECT_FALSE(load({}, false).trace);
    SettingsSwitches on;
    on.trace = true;
    registry("Trace", "0");
    EXPECT_TRUE(load(on, false).trace);
    EXPECT_FALSE(load(on, true).trace);
}

}  // namespace
}  // namespace vorlund::settings
