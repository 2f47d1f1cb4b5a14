/*
 * Example tests for ProfileFiles, the INI-file store under a machine's windows_dir. They cover
 * reading values, integers, key and section lists, writing, deleting, file-name case, the WIN.INI
 * members, refusal of input that would break a file, damaged files, random bytes, concurrent
 * writers and an unwritable store. ProfileTest gives each test a private machine and goes through
 * its shared ProfileFiles; some tests open a second ProfileFiles on the same or another directory.
 * Expected file contents are spelt out byte for byte, so a write that moves, rewrites or drops any
 * other line fails the test.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <map>
#include <random>

#include "tests/support/private_machine.h"
#include "tests/support/processes.h"

namespace vorlund::platform {
namespace {

using vorlund::testing::run_at_once;

namespace fs = std::filesystem;
using namespace std::string_literals;

// Default passed to every get; seeing it back means the entry was not found.
constexpr std::string_view kDefault = "<default>";

class ProfileTest : public ::testing::Test {
  protected:
    ProfileFiles& profiles() { return pm.machine().profiles; }
    fs::path windows_file(std::string_view name) {
        return pm.machine().locations.windows_dir / std::string(name);
    }
    void write_file(std::string_view name, std::string_view bytes) {
        pm.write(windows_file(name), bytes);
    }
    std::string file_text(std::string_view name) { return pm.read(windows_file(name)); }
    std::string get(std::string_view section, std::string_view key) {
        return profiles().get_string("TEST.INI", section, key, kDefault);
    }

    testing::PrivateMachine pm;
};

// Replaces each LF with eol so one text serves both line-end styles.
std::string with_line_ends(std::string_view text, std::string_view eol) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += eol;
        } else {
            out += c;
        }
    }
    return out;
}

TEST_F(ProfileTest, ReadsValuesAsWindowsDoes) {
    // The lines cover comments, a key before any section, blanks around names and values, quoted,
    // mismatched and lone quotes, and a line without '='. Sound repeats, and the first value wins.
    // There is a padded header, a value ending in a backslash, and a second [vorlund] block whose
    // key joins the first. The last line has no line end.
    constexpr std::string_view kText =
        "; Top=comment\n"
        "Orphan=before any section\n"
        "[Vorlund]\n"
        "Sound = 1 \n"
        "Quoted=\"  spaced  \"\n"
        "Single='x'\n"
        "Mismatched=\"x'\n"
        "LoneQuote=\"\n"
        "Inner=a \"b\" c\n"
        "Empty=\n"
        "no equals sign\n"
        "; Hidden=1\n"
        "Sound=2\n"
        "  [ Common ]  \n"
        "LogDirectory=C:\\logs\\\n"
        "[vorlund]\n"
        "Later=from the second block";
    struct Case {
        std::string_view section, key, expected;
    };
    // Callers spell sections and keys in any case and with blanks; a kDefault expectation marks an
    // entry the reader must not find.
    const Case cases[] = {
        {"Vorlund", "Sound", "1"},
        {"VORLUND", "sOUND", "1"},
        {" Vorlund ", " Sound ", "1"},
        {"Vorlund", "Quoted", "  spaced  "},
        {"Vorlund", "Single", "x"},
        {"Vorlund", "Mismatched", "\"x'"},
        {"Vorlund", "LoneQuote", "\""},
        {"Vorlund", "Inner", "a \"b\" c"},
        {"Vorlund", "Empty", ""},
        {"Vorlund", "no equals sign", kDefault},
        {"Vorlund", "; Hidden", kDefault},
        {"Vorlund", "Orphan", kDefault},
        {"common", "LogDirectory", "C:\\logs\\"},
        {"Vorlund", "Later", "from the second block"},
        {"Missing", "Sound", kDefault},
        {"Vorlund", "Missing", kDefault},
    };
    for (std::string_view eol : {"\r\n", "\n"}) {
        write_file("TEST.INI", with_line_ends(kText, eol));
        for (const auto& c : cases) {
            EXPECT_EQ(get(c.section, c.key), c.expected)
                << "[" << c.section << "] " << c.key << (eol == "\n" ? " (LF)" : " (CR LF)");
        }
    }
    // A file that does not exist gives the default, not an error.
    EXPECT_EQ(profiles().get_string("NONE.INI", "Vorlund", "Sound", "d"), "d");
}

TEST_F(ProfileTest, ReadsIntegersFromLeadingDigits) {
    write_file("TEST.INI",
               "[N]\r\nA=12abc\r\nB=-7\r\nC=abc\r\nD=-\r\nE=\"5\"\r\nF= 42 \r\n"
               "G=99999999999\r\nH=-99999999999\r\n");
    // Digits are read from the start after blanks and one pair of quotes are removed. No digits
    // gives the default 99, and values beyond int range clamp to INT_MAX or INT_MIN. For example,
    // 12abc gives 12 and a lone '-' gives 99.
    const std::pair<std::string_view, int> cases[] = {
        {"A", 12}, {"B", -7},      {"C", 99},      {"D", 99},       {"E", 5},
        {"F", 42}, {"G", INT_MAX}, {"H", INT_MIN}, {"Missing", 99},
    };
    for (const auto& [key, expected] : cases) {
        // Section n finds [N] without regard to case.
        EXPECT_EQ(profiles().get_int("TEST.INI", "n", key, 99), expected) << key;
    }
}

TEST_F(ProfileTest, ListsKeysAndSections) {
    // The lists keep the spelling and order of first appearance and leave out the commented key.
    // The later [one] adds D to One, and [ Three ] is listed trimmed.
    write_file("TEST.INI",
               "[One]\r\nb=1\r\nA=2\r\n; c=3\r\n[Two]\r\n[one]\r\nD=4\r\n[ Three ]\r\n");
    EXPECT_EQ(profiles().key_names("TEST.INI", "ONE"), (std::vector<std::string>{"b", "A", "D"}));
    EXPECT_EQ(profiles().section_names("TEST.INI"),
              (std::vector<std::string>{"One", "Two", "Three"}));
    // key_list joins names with NULs and adds one more at the end; a section without keys or a
    // missing file gives a single NUL.
    EXPECT_EQ(profiles().key_list("TEST.INI", "one"), "b\0A\0D\0\0"s);
    EXPECT_EQ(profiles().key_list("TEST.INI", "Two"), std::string(1, '\0'));
    EXPECT_EQ(profiles().key_list("NONE.INI", "One"), std::string(1, '\0'));
    EXPECT_TRUE(profiles().section_names("NONE.INI").empty());
}

TEST_F(ProfileTest, WritesKeepEveryOtherLine) {
    write_file("TEST.INI",
               "; settings\r\n"
               "[Vorlund]\r\n"
               "Sound=1\r\n"
               "  Popup = 0  \r\n"
               "; end of Vorlund\r\n"
               "\r\n"
               "[Empty]\r\n"
               "; nothing yet\r\n"
               "[Common]\r\n"
               "Priority=High");
    EXPECT_TRUE(profiles().write_string("TEST.INI", "vorlund", "Trace", "1"));
    EXPECT_TRUE(profiles().write_string("TEST.INI", "VORLUND", "POPUP", "3"));
    EXPECT_TRUE(profiles().write_string("TEST.INI", "Empty", "First", "x"));
    EXPECT_TRUE(profiles().write_string("TEST.INI", " New ", "Key", "\"quoted\""));
    // Trace goes after Popup, the last key of Vorlund, ahead of the comment that follows. The
    // replaced Popup keeps the file's spelling but loses its blanks, and First goes right under
    // [Empty]. The unterminated last line gains CR LF, then a blank line and the trimmed [New]
    // header follow.
    EXPECT_EQ(file_text("TEST.INI"),
              "; settings\r\n"
              "[Vorlund]\r\n"
              "Sound=1\r\n"
              "Popup=3\r\n"
              "Trace=1\r\n"
              "; end of Vorlund\r\n"
              "\r\n"
              "[Empty]\r\n"
              "First=x\r\n"
              "; nothing yet\r\n"
              "[Common]\r\n"
              "Priority=High\r\n"
              "\r\n"
              "[New]\r\n"
              "Key=\"quoted\"\r\n");
    // The quotes were stored as given and are removed only on reading.
    EXPECT_EQ(get("new", "key"), "quoted");

    // A file with LF line ends keeps them; a new file gets CR LF.
    write_file("UNIX.INI", "[A]\nx=1\n");
    EXPECT_TRUE(profiles().write_string("UNIX.INI", "A", "y", "2"));
    EXPECT_TRUE(profiles().write_string("UNIX.INI", "B", "z", "3"));
    // The new section gets a blank line before it, in the file's own LF style.
    EXPECT_EQ(file_text("UNIX.INI"), "[A]\nx=1\ny=2\n\n[B]\nz=3\n");
    EXPECT_TRUE(profiles().write_string("NEW.INI", "S", "k", "v"));
    EXPECT_EQ(file_text("NEW.INI"), "[S]\r\nk=v\r\n");
}

// A write must change the entry that the next read finds, whatever lies
// around it in the file: the reader and the writer follow one rule for
// headers and names.
TEST_F(ProfileTest, AWriteChangesTheEntryTheReaderFinds) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string_view key;     // as the caller writes it
        std::string_view before;  // what [Vorlund] Trace reads before the write
    };
    // Each case gives the bytes, the key as the caller spells it, and what Trace reads before the
    // write. The loop checks that the write and then a delete hit that same entry, and that no
    // section appears or vanishes.
    const Case cases[] = {
        {"damaged first line, byte-order mark before the section",
         "\0\r\n\xEF\xBB\xBF[Vorlund]\r\nTrace=0\r\n"s, "Trace", "0"},
        {"byte-order mark on a later line",
         "[Common]\r\nX=1\r\n\xEF\xBB\xBF[Vorlund]\r\nTrace=0\r\n", "Trace", "0"},
        {"byte-order mark and blanks before a key", "[Vorlund]\r\n \xEF\xBB\xBF Trace=0\r\n",
         "Trace", "0"},
        {"byte-order mark before the caller's key", "[Vorlund]\r\nTrace=0\r\n", "\xEF\xBB\xBFTrace",
         "0"},
        {"line ends of a lone CR", "[Vorlund]\rTrace=0\rX=1\r", "Trace", "0"},
        {"blanks and tabs around names and '='", " \t[ Vorlund\t]\t\r\n\t Trace \t= 0 \r\n",
         " Trace\t", "0"},
        {"duplicate sections and keys: the first wins",
         "[Vorlund]\r\nX=1\r\n[VORLUND]\r\nTrace=0\r\nTRACE=5\r\n[vorlund]\r\ntrace=6\r\n", "tRACE",
         "0"},
        {"damaged header: its block is lost", "[Vor\0lund]\r\nTrace=0\r\n[Vorlund]\r\nTrace=2\r\n"s,
         "Trace", "2"},
        {"a line opening a bracket holds no key", "[Vorlund]\r\n[Trace=0\r\n", "Trace", kDefault},
        {"a key before any section belongs to none", "Trace=0\r\n[Vorlund]\r\n", "Trace", kDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pm.machine().locations.windows_dir);
        write_file("TEST.INI", c.bytes);
        EXPECT_EQ(get("Vorlund", "Trace"), c.before);
        // Taken before the write, so a write that missed the reader's [Vorlund] and added a new
        // header would change this list.
        const auto sections = profiles().section_names("TEST.INI");
        ASSERT_TRUE(profiles().write_string("TEST.INI", "Vorlund", c.key, "1"));
        EXPECT_EQ(get("Vorlund", "Trace"), "1");
        // Reading with the caller's own spelling, blanks and mark included, must find the same
        // entry.
        EXPECT_EQ(get("Vorlund", c.key), "1");
        EXPECT_EQ(profiles().section_names("TEST.INI"), sections);
        ASSERT_TRUE(profiles().write_string("TEST.INI", "Vorlund", c.key, std::nullopt));
        EXPECT_EQ(get("Vorlund", "Trace"), kDefault);
    }
}

TEST_F(ProfileTest, DeletesKeysAndSections) {
    constexpr std::string_view kText =
        "[A]\r\nx=1\r\ny=2\r\n\r\n[B]\r\n; about B\r\nz=3\r\n\r\n[C]\r\nw=4\r\n[b]\r\nX=5\r\n";
    write_file("TEST.INI", kText);
    // X deletes x because names match without regard to case.
    EXPECT_TRUE(profiles().write_string("TEST.INI", "A", "X", std::nullopt));
    EXPECT_EQ(get("A", "x"), kDefault);
    // Deleting b removes both the [B] block, with its comment and trailing blank line, and the
    // later [b] block; one blank line stays between [A] and [C].
    EXPECT_TRUE(profiles().write_string("TEST.INI", "b", std::nullopt, std::nullopt));
    EXPECT_EQ(file_text("TEST.INI"), "[A]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n");

    // Deleting what is not there succeeds and changes nothing, and creates no file.
    EXPECT_TRUE(profiles().write_string("TEST.INI", "A", "gone", std::nullopt));
    EXPECT_TRUE(profiles().write_string("TEST.INI", "Gone", std::nullopt, std::nullopt));
    // Also names that no line can hold: they are not there either.
    for (std::string_view impossible : {"", "a=b", "[c", ";d"}) {
        EXPECT_TRUE(profiles().write_string("TEST.INI", "A", impossible, std::nullopt))
            << impossible;
    }
    EXPECT_EQ(file_text("TEST.INI"), "[A]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n");
    // write_profile_string works on WIN.INI, and deleting from a WIN.INI that does not exist must
    // not create it.
    EXPECT_TRUE(profiles().write_profile_string("Vorlund", "Sound", std::nullopt));
    EXPECT_FALSE(fs::exists(windows_file("WIN.INI")));
}

TEST_F(ProfileTest, FindsFilesWithoutRegardToCase) {
    // The file exists only in lower case, and every access below spells it another way.
    write_file("brennick.ini", "[Common]\r\nLogDirectory=/var/log/\r\n");
    EXPECT_EQ(profiles().get_string("BRENNICK.INI", "COMMON", "LOGDIRECTORY", ""), "/var/log/");
    EXPECT_TRUE(profiles().write_string("Brennick.Ini", "Common", "Priority", "High"));
    EXPECT_EQ(file_text("brennick.ini"), "[Common]\r\nLogDirectory=/var/log/\r\nPriority=High\r\n");
    // The write went into the existing file rather than creating one under the caller's spelling.
    EXPECT_FALSE(fs::exists(windows_file("Brennick.Ini")));

    // A name with a directory is used where it points.
    const fs::path own = pm.dir("program") / "BRENNICK.INI";
    // A name with a directory bypasses windows_dir, and the BRENNICK.INI there stays untouched, as
    // the last check shows.
    EXPECT_TRUE(profiles().write_string(own.string(), "Common", "LogDirectory", "/tmp/"));
    EXPECT_EQ(pm.read(own), "[Common]\r\nLogDirectory=/tmp/\r\n");
    EXPECT_EQ(profiles().get_string("BRENNICK.INI", "Common", "LogDirectory", ""), "/var/log/");
}

TEST_F(ProfileTest, WinIniThroughTheProfileMembers) {
    // The profile members read and write WIN.INI in windows_dir and create it when absent.
    EXPECT_TRUE(profiles().write_profile_string("Brennick", "XP", "1"));
    EXPECT_EQ(file_text("WIN.INI"), "[Brennick]\r\nXP=1\r\n");
    EXPECT_EQ(profiles().get_profile_int("brennick", "xp", 0), 1);
    EXPECT_EQ(profiles().get_profile_string("Brennick", "XP", ""), "1");
    // A nullopt key and value delete the whole section, as with write_string.
    EXPECT_TRUE(profiles().write_profile_string("Brennick", std::nullopt, std::nullopt));
    EXPECT_EQ(profiles().get_profile_string("Brennick", "XP", "gone"), "gone");
}

TEST_F(ProfileTest, RefusesWhatWouldBreakTheFile) {
    write_file("TEST.INI", "[A]\r\nx=1\r\n");
    // The refused writes are a value carrying line breaks and a header, a section name with a line
    // break, a key holding '=', a key of only blanks, and a key that reads as a header; the final
    // check shows none of them touched the file.
    EXPECT_FALSE(profiles().write_string("TEST.INI", "A", "x", "1\r\n[Evil]\r\ny=2"));
    EXPECT_FALSE(profiles().write_string("TEST.INI", "A\nB", "x", "1"));
    EXPECT_FALSE(profiles().write_string("TEST.INI", "A", "a=b", "1"));
    EXPECT_FALSE(profiles().write_string("TEST.INI", "A", "  ", "1"));
    EXPECT_FALSE(profiles().write_string("TEST.INI", "A", "[B]", "1"));
    EXPECT_EQ(file_text("TEST.INI"), "[A]\r\nx=1\r\n");
}

TEST_F(ProfileTest, DamagedFileKeepsItsReadableValuesAndIsKeptAside) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string after_write;
    };
    // Each file holds lines a reader must skip. after_write shows that readable entries survive,
    // damaged lines and everything under a damaged header are dropped, and Trace joins Vorlund.
    const Case cases[] = {
        {"binary lines", "[Vorlund]\r\nSound=1\r\nBad=\0\x01\r\n\0\0\0\r\nPopup=3\r\n"s,
         "[Vorlund]\r\nSound=1\r\nPopup=3\r\nTrace=1\r\n"},
        {"cut short into NULs", "[Vorlund]\r\nSound=1\r\nPop\0\0\0\0"s,
         "[Vorlund]\r\nSound=1\r\nTrace=1\r\n"},
        {"all NULs", std::string(512, '\0'), "[Vorlund]\r\nTrace=1\r\n"},
        {"damaged section header",
         "[Vorlund]\r\nSound=1\r\n[Oth\0er]\r\nBad=1\r\n[Common]\r\nPop=2\r\n"s,
         "[Vorlund]\r\nSound=1\r\nTrace=1\r\n[Common]\r\nPop=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(pm.machine().locations.windows_dir);
        write_file("TEST.INI", c.bytes);
        // Neither a damaged line's key nor a key under a damaged header is found before the write.
        EXPECT_EQ(get("Vorlund", "Bad"), kDefault);
        EXPECT_EQ(get("Vorlund", "Pop"), kDefault);
        ASSERT_TRUE(profiles().write_string("TEST.INI", "Vorlund", "Trace", "1"));
        EXPECT_EQ(file_text("TEST.INI"), c.after_write);
        // The first write saves the file cleanly and keeps the exact old bytes beside it under the
        // .damaged suffix.
        EXPECT_EQ(file_text("TEST.INI.damaged"), c.bytes);
        // The clean file is not put aside again.
        ASSERT_TRUE(profiles().write_string("TEST.INI", "Vorlund", "Trace", "0"));
        EXPECT_FALSE(fs::exists(windows_file("TEST.INI.damaged.1")));
    }
}

// Every value a reader sees, by section and key.
std::map<std::pair<std::string, std::string>, std::string> all_values(const ProfileFiles& p) {
    // Built from section_names and key_names, so it holds exactly what a reader can list and find;
    // the empty default never applies because every listed key exists.
    std::map<std::pair<std::string, std::string>, std::string> values;
    for (const auto& section : p.section_names("TEST.INI")) {
        for (const auto& key : p.key_names("TEST.INI", section)) {
            values[{section, key}] = p.get_string("TEST.INI", section, key, "");
        }
    }
    return values;
}

TEST_F(ProfileTest, RandomBytesNeverCrashAndAWriteKeepsWhatWasReadable) {
    // A fixed seed makes every run try the same 150 files.
    std::mt19937 random(20240611);
    // Even rounds draw from bytes that matter to the parser, with line ends listed twice to make
    // lines frequent, while odd rounds use any byte. The s suffix keeps the embedded NUL.
    const std::string alphabet = "[]=;\"' \t\r\n\r\nabcAB\0\x01\x1A\xE4\xFF"s;
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        std::string bytes;
        const auto length = random() % 400;
        for (std::size_t i = 0; i < length; ++i) {
            bytes += round % 2 == 0 ? alphabet[random() % alphabet.size()]
                                    : static_cast<char>(random() % 256);
        }
        fs::remove_all(pm.machine().locations.windows_dir);
        write_file("TEST.INI", bytes);
        const auto before = all_values(profiles());
        // The result is ignored; the read only has to return on these bytes.
        profiles().get_int("TEST.INI", "a", "b", 0);
        ASSERT_TRUE(profiles().write_string("TEST.INI", "FuzzCheck", "Written", "yes"));
        auto after = all_values(profiles());
        // Removing the one added entry must leave exactly what was readable before: the write may
        // drop damaged lines but never a readable value.
        EXPECT_EQ(after.erase({"FuzzCheck", "Written"}), 1u);
        EXPECT_EQ(after, before);
        // When the write put the old file aside, the copy must hold the generated bytes unchanged.
        if (fs::exists(windows_file("TEST.INI.damaged"))) {
            EXPECT_EQ(file_text("TEST.INI.damaged"), bytes);
        }
    }
}

TEST_F(ProfileTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kWrites = 100;
    // Each writer opens its own ProfileFiles on the shared directory, writes 100 distinct keys,
    // and returns false on its first failed write.
    auto writer = [&](std::string prefix) {
        return [this, prefix]() {
            ProfileFiles own(pm.machine().locations.windows_dir);
            for (int i = 0; i < kWrites; ++i) {
                if (!own.write_string("TEST.INI", "Race", prefix + std::to_string(i),
                                      std::to_string(i))) {
                    return false;
                }
            }
            return true;
        };
    };
    ASSERT_TRUE(run_at_once({writer("a"), writer("b")}));
    // All 200 keys must be present; a writer that saved over the file without the other's latest
    // change would lose keys.
    EXPECT_EQ(profiles().key_names("TEST.INI", "Race").size(), 2u * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(get("Race", "a" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(get("Race", "b" + std::to_string(i)), std::to_string(i));
    }
}

TEST_F(ProfileTest, ReadOnlyStoreFailsCleanly) {
    // A plain file sits where the store's directory should be, so nothing can be created under it.
    pm.write(pm.root() / "blocker", "not a directory");
    ProfileFiles blocked(pm.root() / "blocker");
    EXPECT_FALSE(blocked.write_string("TEST.INI", "A", "x", "1"));
    EXPECT_EQ(blocked.get_string("TEST.INI", "A", "x", "d"), "d");
    // The failed write left the blocking file as it was.
    EXPECT_EQ(pm.read(pm.root() / "blocker"), "not a directory");

    // Root ignores permission bits, so this half runs only for other users.
    if (geteuid() != 0) {
        write_file("TEST.INI", "[A]\r\nx=1\r\n");
        const auto dir = pm.machine().locations.windows_dir;
        // Read and search only, so the file stays readable but nothing can be created in the
        // directory.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(profiles().write_string("TEST.INI", "A", "x", "2"));
        // Permissions are restored before the check so the file can be read back and later
        // removed.
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(file_text("TEST.INI"), "[A]\r\nx=1\r\n");
    }
}

}  // namespace
}  // namespace vorlund::platform
