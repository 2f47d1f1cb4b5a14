/*
 * Tests the registry and profile helpers on a PrivateMachine, whose registry store, WIN.INI-style
 * profiles, settings files and clock all live under its root. Reads return the stored string or
 * the caller's default, cut to a C-style buffer size. Writes choose the hive by flag, can drop an
 * old WIN.INI entry, and report failures through the notifier at most once per second of the
 * machine's tick count. Log file paths, the country code and the XP check are read from the same
 * machine.
 */
#include "lib/lib_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/private_machine.h"

namespace vorlund::lib {
namespace {

using platform::Hive;

// The key path these tests expect for the section they use most, in either hive.
constexpr const char* kVorlundKey = "Software\\Brennick\\Vorlund";

class LibRegistry : public ::testing::Test {
  protected:
    platform::RegistryStore& registry() { return pm_.machine().registry; }
    std::string win_ini_value(const char* section, const char* key) {
        return pm_.machine().profiles.get_profile_string(section, key, "<none>");
    }
    // A regular file where the registry directory should be: no write can
    // land, whoever runs the test (root ignores permissions).
    void break_registry_store() { pm_.write(pm_.root() / "registry", "not a directory"); }

    testing::PrivateMachine pm_;
    GermanTexts texts_;
    // Declared after pm_ and texts_, so both exist when the context is built from them.
    LibContext context_{pm_.machine(), texts_};
};

TEST_F(LibRegistry, ReadGivesTheDefaultWhenNothingIsStored) {
    std::string destination = "left over";
    EXPECT_FALSE(
        LIB_GetRegistryString(pm_.machine(), "Vorlund", "Sound", "1", destination, 260, false));
    EXPECT_EQ(destination, "1");

    // A key that exists without the value, and the other hive, give it too.
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kVorlundKey, "Other", "x"));
    // A key that holds other values still gives the default for a missing one.
    EXPECT_FALSE(
        LIB_GetRegistryString(pm_.machine(), "Vorlund", "Sound", "1", destination, 260, false));
    EXPECT_EQ(destination, "1");
    // The last flag picks the hive: false reads the current user's and true the local machine's,
    // so "Other", written for the user, is not found with true.
    EXPECT_FALSE(
        LIB_GetRegistryString(pm_.machine(), "Vorlund", "Other", "", destination, 260, true));
    EXPECT_EQ(destination, "");
}

TEST_F(LibRegistry, ReadIsCutToTheBufferSize) {
    ASSERT_TRUE(registry().set_string(Hive::LocalMachine, "Software\\Brennick\\Brennick",
                                      "SysPopup", "0123456789"));
    std::string destination;
    EXPECT_TRUE(
        LIB_GetRegistryString(pm_.machine(), "brennick", "SYSPOPUP", "", destination, 5, true));
    EXPECT_EQ(destination, "0123");
    EXPECT_TRUE(
        LIB_GetRegistryString(pm_.machine(), "Brennick", "SysPopup", "", destination, 11, true));
    EXPECT_EQ(destination, "0123456789");
    // The default obeys the same limit.
    EXPECT_FALSE(LIB_GetRegistryString(pm_.machine(), "Brennick", "Missing", "abcdef", destination,
                                       3, true));
    // The default "abcdef" with size 3 comes back as two characters.
    EXPECT_EQ(destination, "ab");
}

TEST_F(LibRegistry, WriteCreatesTheKeyAndClearsWinIniOnlyForAnExistingKey) {
    pm_.write(pm_.root() / "windows" / "WIN.INI", "[Vorlund]\r\nSound=1\r\nTrace=1\r\n");

    // A new key: created with the value; the old WIN.INI entry stays.
    EXPECT_TRUE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "0", false, false, false));
    EXPECT_EQ(registry().get_string(Hive::CurrentUser, kVorlundKey, "Sound"), "0");
    EXPECT_FALSE(registry().key_exists(Hive::LocalMachine, kVorlundKey));
    EXPECT_EQ(win_ini_value("Vorlund", "Sound"), "1");

    // The key exists now: the value is stored and the WIN.INI entry goes.
    EXPECT_TRUE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "1", false, true, false));
    EXPECT_EQ(registry().get_string(Hive::CurrentUser, kVorlundKey, "Sound"), "1");
    EXPECT_EQ(win_ini_value("Vorlund", "Sound"), "<none>");
    EXPECT_EQ(win_ini_value("Vorlund", "Trace"), "1");
    EXPECT_TRUE(pm_.notifier.boxes.empty());
}

TEST_F(LibRegistry, WriteWithoutTextOnlyOpensOrCreatesTheKey) {
    pm_.write(pm_.root() / "windows" / "WIN.INI", "[Telvanor]\r\nAnrufAktion=x\r\n");
    EXPECT_TRUE(LIB_WriteRegistryString(context_, "Telvanor", "AnrufAktion", std::nullopt, true,
                                        false, false));
    EXPECT_TRUE(registry().key_exists(Hive::LocalMachine, "Software\\Brennick\\Telvanor"));
    // With no text, only the key is made; it holds no values.
    EXPECT_TRUE(registry().value_names(Hive::LocalMachine, "Software\\Brennick\\Telvanor").empty());
    EXPECT_TRUE(LIB_WriteRegistryString(context_, "Telvanor", "AnrufAktion", std::nullopt, true,
                                        false, false));
    // On this second call the key exists, yet with no text the WIN.INI entry is kept.
    EXPECT_EQ(win_ini_value("Telvanor", "AnrufAktion"), "x");
}

TEST_F(LibRegistry, FailedWritesReportAtMostOncePerSecond) {
    break_registry_store();
    // Tick count 0, as right after boot: the first failure is still shown.
    pm_.clock.set_tick_count(0);
    // The report flag comes last; the box for a failed write names the hive, the key and the
    // value.
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "1", true, false, true));
    ASSERT_EQ(pm_.notifier.boxes.size(), 1u);
    const auto& box = pm_.notifier.boxes.front();
    EXPECT_EQ(box.text,
              "Ihre Benutzerrechte erlauben nicht das Speichern der Konfiguration.\n"
              "Bitte wenden Sie sich an Ihren Administrator.\n\n"
              "(HKEY_LOCAL_MACHINE\\Software\\Brennick\\Vorlund\\Sound)");
    EXPECT_EQ(box.caption, "Vorlund");
    EXPECT_EQ(box.icon, platform::BoxIcon::Stop);

    pm_.clock.advance_ms(400);
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Trace", "1", false, false, true));
    pm_.clock.advance_ms(600);  // exactly one second: still the same burst
    // Failures 400 ms and 1000 ms after the shown box stay silent.
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Trace", "1", false, false, true));
    EXPECT_EQ(pm_.notifier.boxes.size(), 1u);

    pm_.clock.advance_ms(1);
    // The next failure, 1001 ms after the shown box, is reported although the one before it was
    // only 1 ms earlier, so the second is counted from the last box shown.
    EXPECT_FALSE(
        LIB_WriteRegistryString(context_, "Vorlund", "Trace", std::nullopt, false, false, true));
    ASSERT_EQ(pm_.notifier.boxes.size(), 2u);
    // The part from '(' names the current user's hive, since this write's hive flag is false; a
    // call without text is reported too.
    EXPECT_EQ(pm_.notifier.boxes.back().text.substr(pm_.notifier.boxes.back().text.find('(')),
              "(HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund\\Trace)");

    // Without report nothing is shown, whenever it fails.
    pm_.clock.advance_ms(5000);
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "1", false, false, false));
    EXPECT_EQ(pm_.notifier.boxes.size(), 2u);
}

TEST_F(LibRegistry, ReportSurvivesTheTickCountWrapping) {
    break_registry_store();
    pm_.clock.set_tick_count(0xFFFFFF00u);
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "1", false, false, true));
    pm_.clock.set_tick_count(0x100u);  // 512 ms later, across the wrap
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "1", false, false, true));
    EXPECT_EQ(pm_.notifier.boxes.size(), 1u);
    // With unsigned subtraction the gap is 0x500 - 0xFFFFFF00 = 0x600, 1536 ms, past the second,
    // so this failure is shown.
    pm_.clock.set_tick_count(0x500u);
    EXPECT_FALSE(LIB_WriteRegistryString(context_, "Vorlund", "Sound", "1", false, false, true));
    EXPECT_EQ(pm_.notifier.boxes.size(), 2u);
}

TEST_F(LibRegistry, CountryCode) {
    // With nothing stored, the result is "49".
    EXPECT_EQ(LIB_GetCountryCode(pm_.machine()), "49");
    ASSERT_TRUE(registry().set_string(Hive::LocalMachine, "Software\\Brennick\\Brennick",
                                      "CountryCode", "43"));
    EXPECT_EQ(LIB_GetCountryCode(pm_.machine()), "43");
    ASSERT_TRUE(registry().set_string(Hive::LocalMachine, "Software\\Brennick\\Brennick",
                                      "CountryCode", std::string(30, '7')));
    // A 30-character value comes back cut to 19 characters.
    EXPECT_EQ(LIB_GetCountryCode(pm_.machine()), std::string(19, '7'));
    // The user's hive is not asked.
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, "Software\\Brennick\\Brennick",
                                      "CountryCode", "41"));
    EXPECT_EQ(LIB_GetCountryCode(pm_.machine()), std::string(19, '7'));
}

TEST_F(LibRegistry, LognamePrefersTheProgramDirectoryThenTheWindowsDirectory) {
    const std::string program_dir = pm_.dir("program").string() + "/";
    const auto windows_ini = pm_.root() / "windows" / "BRENNICK.INI";

    // Neither file names a directory: the default directory.
    EXPECT_EQ(LIB_Logname(pm_.machine(), program_dir, "/default/", "TRACE.TXT"),
              "/default/TRACE.TXT");

    // Only the Windows directory's file: its directory, followed directly by
    // the name (no separator is added).
    pm_.write(windows_ini, "[COMMON]\r\nLogDirectory=/var/log/brennick/\r\n");
    // Section and key names in the settings file match without regard to case: [COMMON] here,
    // [Common] and [common] below.
    EXPECT_EQ(LIB_Logname(pm_.machine(), program_dir, "/default/", "VORLUND.TXT"),
              "/var/log/brennick/VORLUND.TXT");
    pm_.write(windows_ini, "[Common]\r\nLogDirectory=/var/log/brennick\r\n");
    EXPECT_EQ(LIB_Logname(pm_.machine(), program_dir, "/default/", "phone.log"),
              "/var/log/brennickphone.log");

    // Both: the program directory's file wins, found whatever the case of its name.
    pm_.write(program_dir + "BRENNICK.INI", "[common]\r\nlogdirectory=/srv/logs/\r\n");
    EXPECT_EQ(LIB_Logname(pm_.machine(), program_dir, "/default/", "TRACE1.TXT"),
              "/srv/logs/TRACE1.TXT");
}

TEST_F(LibRegistry, LognameIsCutAt259Characters) {
    const std::string long_dir = "/" + std::string(300, 'd') + "/";
    pm_.write(pm_.root() / "windows" / "BRENNICK.INI", "[Common]\r\nLogDirectory=" + long_dir);
    const std::string path = LIB_Logname(pm_.machine(), "/nowhere/", "/default/", "TRACE.TXT");
    // The 302-character directory alone passes the limit, so the result is its first 259
    // characters and the name is lost.
    EXPECT_EQ(path, long_dir.substr(0, 259));

    const std::string long_default = "/" + std::string(255, 'e') + "/";
    pm_.write(pm_.root() / "windows" / "BRENNICK.INI", "");
    // An empty settings file falls back to the default directory: 257 + 9 = 266 characters, cut to
    // 259, keeps only "TR" of the name.
    EXPECT_EQ(LIB_Logname(pm_.machine(), "/nowhere/", long_default, "TRACE.TXT"),
              (long_default + "TRACE.TXT").substr(0, 259));
}

TEST_F(LibRegistry, IsXp) {
    // The result is true both with no WIN.INI entry and with XP=1.
    EXPECT_TRUE(LIB_isXP(pm_.machine()));
    pm_.write(pm_.root() / "windows" / "WIN.INI", "[Brennick]\r\nXP=1\r\n");
    EXPECT_TRUE(LIB_isXP(pm_.machine()));
}

}  // namespace
}  // namespace vorlund::lib
