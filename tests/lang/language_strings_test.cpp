/*
 * Drives LanguageStrings over language files written into a private machine's program directory.
 * LS_init picks one file from a fixed language, the user's registry value, the family INI file or
 * a name-ordered search. LSS, text and LS_Help then read from that file. While no file is active,
 * a lookup hands back the caller's default text; while one is, a missing entry gets the default
 * with colon and ampersand handling. Further cases cover the registry redirect of the language
 * directory, the temporary copy of a network file, the help letter and charset.ini.
 */
#include "lang/language_strings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lang/charset.h"
#include "lang/lang_paths.h"
#include "tests/support/private_machine.h"

namespace vorlund::lang {
namespace {

using platform::Hive;
namespace fs = std::filesystem;

// Registry key that holds the user's Language value under the current-user hive and the
// LanguagePath_<family> redirect under the local-machine hive.
constexpr std::string_view kSharedKey = "Software\\Brennick\\Brennick";

// Shared language file: the cases show group 37 reading [TARVO], group 38 reading [TARVO-MENUE]
// and group 0 reading [Common]. Key 7 of the later, lower-case [common] section is still reached
// through group 0. The escapes stay written out in the file and are decoded on lookup.
constexpr std::string_view kEnglish =
    "[Common]\r\n"
    "Help=E\r\n"
    "[TARVO]\r\n"
    "1=Number\r\n"
    "2=Caller:\r\n"
    "3=&Quit\r\n"
    "4=Line one\\nLine two\r\n"
    "5=Tab\\there\r\n"
    "6=Path C:\\\\dir\r\n"
    "7=a\\\\nb\r\n"
    "8=\\r\\n\r\n"
    "Info=About\r\n"
    "[TARVO-MENUE]\r\n"
    "1=&File\r\n"
    "[common]\r\n"
    "7=Yes\r\n";

class LanguageStringsTest : public ::testing::Test {
  protected:
    fs::path program_dir() const { return pm.dir("prog"); }
    // LS_init receives the directory as text ending in a slash; ProgramDirectoryWithOrWithoutSlash
    // checks that the slash may also be left off.
    std::string program_dir_text() const { return program_dir().string() + "/"; }

    void write_language(std::string_view name, std::string_view text = kEnglish) {
        pm.write(program_dir() / std::string(name), text);
    }

    // The return value tells whether a language file became active; search lets LS_init fall back
    // to listing the directory when no named language finds a file.
    bool init(std::optional<std::string_view> language = std::nullopt, bool search = true) {
        return strings.LS_init("Telvanor", program_dir_text(), "VL", language, search);
    }

    testing::PrivateMachine pm;
    // The predicate is asked whether a file needs the network handling; answering false keeps
    // every file where it lies, with no temporary copy.
    LanguageStrings strings{pm.machine(), [](const fs::path&) { return false; }};
};

TEST_F(LanguageStringsTest, WithoutLanguageFileTheDefaultComesBackUntouched) {
    EXPECT_FALSE(init());
    EXPECT_FALSE(strings.LS_isActive());
    const std::string_view german = "&Beenden:";
    // With no file, LSS returns the caller's own view, the very same pointer, whatever the colon
    // mode and strip flag. So the trailing colon and the ampersand stay here, unlike the fallback
    // while a file is active.
    for (int colon : {-1, 0, 1}) {
        const std::string_view shown = strings.LSS(37, 3, german, 1, colon, true);
        EXPECT_EQ(shown, "&Beenden:");
        EXPECT_EQ(shown.data(), german.data());
    }
    EXPECT_EQ(strings.text(37, 3, german), "&Beenden:");
    // Without a help letter LS_Help returns the name as given.
    EXPECT_EQ(strings.LS_Help("VORLUND.HTM"), "VORLUND.HTM");
}

// One LSS call. colon_mode -1 keeps the text as found, 1 makes it end in exactly one colon
// ("Caller:" stays "Caller:"), and 0 removes a trailing colon. strip drops the ampersand.
struct LookupCase {
    int group;
    int number;
    std::string_view german;
    int colon_mode;
    bool strip;
    std::string_view expected;
};

TEST_F(LanguageStringsTest, LookupsInTheLanguageFile) {
    write_language("English.VL");
    ASSERT_TRUE(init("English"));
    // The number 9999 uses the default text itself as the key, so "Info" finds Info=About.
    const LookupCase cases[] = {
        {37, 1, "Nummer", -1, false, "Number"},
        {37, 1, "Nummer", 1, false, "Number:"},
        {37, 2, "Anrufer", 1, false, "Caller:"},
        {37, 2, "Anrufer", 0, false, "Caller"},
        {37, 2, "Anrufer", -1, false, "Caller:"},
        {37, 3, "&Beenden", -1, true, "Quit"},
        {37, 3, "&Beenden", -1, false, "&Quit"},
        {38, 1, "&Datei", -1, true, "File"},
        {0, 7, "Ja", -1, false, "Yes"},
        {37, 4, "", -1, false, "Line one\nLine two"},
        {37, 5, "", -1, false, "Tab\there"},
        {37, 6, "", -1, false, "Path C:\\dir"},
        // The escape passes follow each other: an escaped backslash before n
        // still ends as a line feed.
        {37, 7, "", -1, false, "a\nb"},
        {37, 8, "", -1, false, "\r\n"},
        {37, 9999, "Info", -1, false, "About"},
        // Missing key, unnamed group, group outside the table: the default,
        // still with colon and ampersand handling.
        {37, 99, "Fehlt:", 0, false, "Fehlt"},
        {2, 1, "&Gruppe", 1, true, "Gruppe:"},
        {66, 1,
         "Au\xDF"
         "en",
         -1, false,
         "Au\xDF"
         "en"},
        {-1, 1, "Minus", -1, false, "Minus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + "/" + std::to_string(c.number));
        // The fourth argument 1 writes every result into buffer 1, so each view is compared before
        // the next call reuses that buffer.
        EXPECT_EQ(strings.LSS(c.group, c.number, c.german, 1, c.colon_mode, c.strip), c.expected);
    }
    // text() applies no colon mode, and the value comes back as the file has it.
    EXPECT_EQ(strings.text(37, 2, "Anrufer"), "Caller:");
    EXPECT_TRUE(strings.active());
}

TEST_F(LanguageStringsTest, LongValuesAreCutTo511Characters) {
    // The file uses bare line feeds, which are read like CRLF; the 600 characters of the value
    // come back as 511.
    write_language("English.VL", "[TARVO]\n1=" + std::string(600, 'x') + "\n");
    ASSERT_TRUE(init("English"));
    EXPECT_EQ(strings.LSS(37, 1, "kurz"), std::string(511, 'x'));
}

TEST_F(LanguageStringsTest, EachBufferKeepsItsTextUntilItIsReused) {
    write_language("English.VL");
    ASSERT_TRUE(init("English"));
    // The fourth argument picks one of four result buffers, and each view below stays valid until
    // an LSS call with its number reuses it.
    const std::string_view first = strings.LSS(37, 1, "Nummer", 1);
    const std::string_view second = strings.LSS(37, 2, "Anrufer", 2);
    const std::string_view third = strings.LSS(37, 3, "&Beenden", 3, -1, true);
    const std::string_view fourth = strings.LSS(38, 1, "&Datei", 4);
    // A lookup through the text source does not disturb any buffer.
    EXPECT_EQ(strings.text(37, 9999, "Info"), "About");
    EXPECT_EQ(first, "Number");
    EXPECT_EQ(second, "Caller:");
    EXPECT_EQ(third, "Quit");
    EXPECT_EQ(fourth, "&File");
    // Numbers outside 1..4 share buffer 1 and leave the others alone.
    EXPECT_EQ(strings.LSS(0, 7, "Ja", 9), "Yes");
    EXPECT_EQ(second, "Caller:");
    EXPECT_EQ(fourth, "&File");
}

// One run of the language choice on a fresh machine; the expected name keeps the case the file has
// on disk.
struct ChoiceCase {
    std::string_view name;
    std::optional<std::string_view> ini_language;       // TELVANOR.INI [Common] Language
    std::optional<std::string_view> registry_language;  // user's registry value
    std::vector<std::string_view> files;
    std::optional<std::string_view> fixed;
    bool search;
    std::string_view expected_file;  // empty: no language file
};

TEST_F(LanguageStringsTest, ChoosesTheLanguage) {
    // The cases show this order: a fixed language beats the INI file, and the registry beats the
    // INI file. A named language without its file yields no file even with search on. Of the two
    // German choices, only the registry's stops the search. The search matches the extension in
    // any case and takes the first name in order.
    const ChoiceCase cases[] = {
        {"ini",
         "English",
         std::nullopt,
         {"English.VL", "French.VL"},
         std::nullopt,
         true,
         "English.VL"},
        {"registry over ini",
         "English",
         "French",
         {"English.VL", "French.VL"},
         std::nullopt,
         true,
         "French.VL"},
        {"search takes the first in name order",
         std::nullopt,
         std::nullopt,
         {"Zulu.VL", "Alpha.vl", "readme.txt"},
         std::nullopt,
         true,
         "Alpha.vl"},
        {"ini says German, search still runs",
         "<deutsch>",
         std::nullopt,
         {"Zulu.VL"},
         std::nullopt,
         true,
         "Zulu.VL"},
        {"no search", std::nullopt, std::nullopt, {"Zulu.VL"}, std::nullopt, false, ""},
        {"German chosen in the registry",
         std::nullopt,
         "<deutsch>",
         {"Zulu.VL"},
         std::nullopt,
         true,
         ""},
        {"no language files", std::nullopt, std::nullopt, {"notes.txt"}, std::nullopt, true, ""},
        {"language without its file", "Klingon", std::nullopt, {"Zulu.VL"}, std::nullopt, true, ""},
        {"fixed language, file name case differs",
         "English",
         std::nullopt,
         {"English.VL", "FRENCH.VL"},
         "french",
         true,
         "FRENCH.VL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PrivateMachine machine;
        const fs::path dir = machine.dir("prog");
        if (c.ini_language) {
            // The family's INI file is found whatever the case of its name.
            machine.write(dir / "telvanor.ini",
                          "[Common]\r\nLanguage=" + std::string(*c.ini_language) + "\r\n");
        }
        if (c.registry_language) {
            ASSERT_TRUE(machine.machine().registry.set_string(Hive::CurrentUser, kSharedKey,
                                                              "Language", *c.registry_language));
        }
        for (const auto file : c.files) {
            machine.write(dir / std::string(file), kEnglish);
        }
        LanguageStrings strings(machine.machine(), [](const fs::path&) { return false; });
        // language_file() returns the full path of the file in use, and an empty string when none
        // is active.
        const bool active = strings.LS_init("Telvanor", dir.string(), "VL", c.fixed, c.search);
        EXPECT_EQ(active, !c.expected_file.empty());
        if (c.expected_file.empty()) {
            EXPECT_EQ(strings.language_file(), "");
            // Colon mode 1 is ignored while no file is active, so no colon is added.
            EXPECT_EQ(strings.LSS(37, 1, "Nummer", 1, 1), "Nummer");
        } else {
            EXPECT_EQ(strings.language_file(), (dir / std::string(c.expected_file)).string());
            EXPECT_EQ(strings.LSS(37, 1, "Nummer"), "Number");
        }
    }
}

TEST_F(LanguageStringsTest, ProgramDirectoryWithOrWithoutSlash) {
    write_language("English.VL");
    for (const std::string& dir : {program_dir().string(), program_dir().string() + "/"}) {
        LanguageStrings local(pm.machine(), [](const fs::path&) { return false; });
        ASSERT_TRUE(local.LS_init("Telvanor", dir, "VL", "English", true));
        EXPECT_EQ(local.language_file(), (program_dir() / "English.VL").string());
    }
}

TEST_F(LanguageStringsTest, RegistryRedirectsTheLanguageDirectory) {
    const fs::path shared = pm.dir("shared/lang");
    pm.write(shared / "English.VL", kEnglish);
    ASSERT_TRUE(pm.machine().registry.set_string(Hive::LocalMachine, kSharedKey,
                                                 "LanguagePath_Telvanor", shared.string()));
    // A family without a redirect value gets its own directory back, and a 300-character directory
    // is cut to 259 characters.
    EXPECT_EQ(LS_RedirectPath(pm.machine(), "/opt/x/", "Telvanor"), shared.string());
    EXPECT_EQ(LS_RedirectPath(pm.machine(), "/opt/x/", "Other"), "/opt/x/");
    EXPECT_EQ(LS_RedirectPath(pm.machine(), std::string(300, 'd'), "Other"), std::string(259, 'd'));
    // Without a fixed language, init() finds English.VL by searching the redirected directory.
    EXPECT_TRUE(init());
    EXPECT_EQ(strings.language_file(), (shared / "English.VL").string());
}

TEST_F(LanguageStringsTest, NetworkFileIsUsedFromATemporaryCopy) {
    write_language("English.VL");
    std::vector<fs::path> asked;
    // This predicate calls every file a network file and records each path it is asked about.
    LanguageStrings remote(pm.machine(), [&](const fs::path& path) {
        asked.push_back(path);
        return true;
    });
    // The temporary directory is created when it is missing.
    fs::remove_all(pm.machine().locations.temp_dir);
    ASSERT_TRUE(remote.LS_init("Telvanor", program_dir_text(), "VL", "English", false));
    const fs::path copy = pm.machine().locations.temp_dir / "English.VL";
    // The predicate is asked only once, about the file in the program directory. The copy is made
    // in the temporary directory, and from then on language_file and LSS use the copy.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), program_dir() / "English.VL");
    EXPECT_EQ(remote.language_file(), copy.string());
    EXPECT_EQ(pm.read(copy), kEnglish);
    EXPECT_EQ(remote.LSS(37, 1, "Nummer"), "Number");
    EXPECT_EQ(remote.help_letter(), 'E');
}

TEST_F(LanguageStringsTest, NetworkFileInARedirectedDirectoryIsUsedInPlace) {
    const fs::path shared = pm.dir("share");
    pm.write(shared / "English.VL", kEnglish);
    ASSERT_TRUE(pm.machine().registry.set_string(Hive::LocalMachine, kSharedKey,
                                                 "LanguagePath_Telvanor", shared.string()));
    // A network file in a redirected directory is used where it lies, so nothing is copied to the
    // temporary directory.
    LanguageStrings remote(pm.machine(), [](const fs::path&) { return true; });
    ASSERT_TRUE(remote.LS_init("Telvanor", program_dir_text(), "VL", "English", false));
    EXPECT_EQ(remote.language_file(), (shared / "English.VL").string());
    EXPECT_FALSE(fs::exists(pm.machine().locations.temp_dir / "English.VL"));
}

TEST_F(LanguageStringsTest, FailedCopyKeepsTheNetworkFile) {
    write_language("English.VL");
    const fs::path temp = pm.machine().locations.temp_dir;
    fs::remove_all(temp);
    // A plain file in place of the temporary directory makes the copy fail. LS_init still succeeds
    // and keeps the original path.
    pm.write(temp, "a file where the temporary directory should be");
    LanguageStrings remote(pm.machine(), [](const fs::path&) { return true; });
    ASSERT_TRUE(remote.LS_init("Telvanor", program_dir_text(), "VL", "English", false));
    EXPECT_EQ(remote.language_file(), (program_dir() / "English.VL").string());
    EXPECT_EQ(remote.LSS(37, 1, "Nummer"), "Number");
}

TEST_F(LanguageStringsTest, HelpFileNameCarriesTheLanguageLetter) {
    write_language("English.VL");
    ASSERT_TRUE(init("English"));
    EXPECT_EQ(strings.help_letter(), 'E');
    // LS_Help puts the letter before the last dot of the final path component, so "archive.tar.gz"
    // gains it before ".gz". A name without a dot stays unchanged, and so does one whose only dot
    // is in a directory.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"VORLUND.HTM", "VORLUNDE.HTM"},
        {"archive.tar.gz", "archive.tarE.gz"},
        {"README", "README"},
        {"help.d/README", "help.d/README"},
        {"help/VORLUND.HTM", "help/VORLUNDE.HTM"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(strings.LS_Help(name), expected);
    }
    const lib::TextSource& source = strings;
    // The TextSource view gives the same help name as LS_Help.
    EXPECT_EQ(source.help_file("VORLUND.HTM"), "VORLUNDE.HTM");

    // Calling LS_init again on the same object replaces the earlier language. A file without
    // [Common] Help leaves the letter at zero and names unchanged.
    write_language("Plain.VL", "[TARVO]\r\n1=Number\r\n");
    ASSERT_TRUE(init("Plain"));
    EXPECT_EQ(strings.help_letter(), '\0');
    EXPECT_EQ(strings.LS_Help("VORLUND.HTM"), "VORLUND.HTM");
}

TEST_F(LanguageStringsTest, CharsetOfTheLanguageDirectory) {
    std::string extra = "stale";
    // Without charset.ini the code page is 1252 and the charset is empty, and the stale extra text
    // is cleared. The last argument true asks for the name windows-1252 in place of the empty
    // charset.
    Charset none = LS_GetCharset(pm.machine(), &extra, program_dir_text(), false);
    EXPECT_EQ(none.code_page, 1252);
    EXPECT_EQ(none.charset, "");
    EXPECT_EQ(extra, "");
    EXPECT_EQ(LS_GetCharset(pm.machine(), nullptr, program_dir_text(), true).charset,
              "windows-1252");

    // A value is split at its first space: the part before it is the charset and the rest goes to
    // extra. The directory is given here without its trailing slash.
    pm.write(program_dir() / "charset.ini",
             "[charset]\r\n1250=iso-8859-2\r\n1252=iso-8859-15 western europe\r\n");
    Charset named = LS_GetCharset(pm.machine(), &extra, program_dir().string(), true);
    EXPECT_EQ(named.code_page, 1252);
    EXPECT_EQ(named.charset, "iso-8859-15");
    EXPECT_EQ(extra, "western europe");

    // A 120-character value is cut to 99 characters, and with no space in it the extra text is
    // emptied.
    pm.write(program_dir() / "charset.ini", "[charset]\r\n1252=" + std::string(120, 'c') + "\r\n");
    EXPECT_EQ(LS_GetCharset(pm.machine(), &extra, program_dir_text(), false).charset,
              std::string(99, 'c'));
    EXPECT_EQ(extra, "");
}

}  // namespace
}  // namespace vorlund::lang
