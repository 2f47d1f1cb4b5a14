/*
 * Tests the registry store on its own files, through a private machine. The checks cover the exact
 * text written, round trips of awkward names and data, case-insensitive names that keep their
 * first case, blank-trimmed key names and files from other writers. They also cover recovery from
 * damaged or random bytes, concurrent writers, unwritable directories and refused names. Most
 * checks read back through a second store on the same files, as another process would, so they
 * test what the file holds. A damaged file is expected to be copied aside under the hive file's
 * name plus ".damaged" on the next write, with its readable values carried over.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// The key most tests use; it has two parents, so writing to it also writes their headers.
constexpr std::string_view kKey = "Software\\Brennick\\Vorlund";

class RegistryTest : public ::testing::Test {
  protected:
    RegistryStore& registry() { return pm.machine().registry; }
    fs::path user_file() { return registry().file(Hive::CurrentUser); }
    // Raw file bytes, for checks of the exact layout.
    std::string user_text() { return pm.read(user_file()); }
    std::optional<std::string> get(std::string_view value) {
        return registry().get_string(Hive::CurrentUser, kKey, value);
    }
    // A second store on the same files, as another process would have.
    RegistryStore other_store() {
        return RegistryStore(registry().file(Hive::CurrentUser),
                             registry().file(Hive::LocalMachine));
    }
    // Every string value of the key, by name.
    std::map<std::string, std::optional<std::string>> values_of_key() {
        std::map<std::string, std::optional<std::string>> values;
        // get_string gives nullopt for values that are not strings, so the map keeps their names
        // with no data.
        for (const auto& name : registry().value_names(Hive::CurrentUser, kKey)) {
            values[name] = get(name);
        }
        return values;
    }

    testing::PrivateMachine pm;
};

// Bytes that have no place in a one-value-per-line text file.
bool has_stray_control_bytes(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A CR directly before LF, or an LF directly after CR, is a line end; "a\r\nb" passes,
        // while a lone CR as in "a\rb" counts as stray.
        const bool line_end = (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ||
                              (c == '\n' && i > 0 && text[i - 1] == '\r');
        if ((c < 0x20 || c == 0x7F) && !line_end) {
            return true;
        }
    }
    return false;
}

// Parents get headers of their own without values, each block ends with an empty line, and data
// holding a line end is written in hex(1) form rather than quoted.
TEST_F(RegistryTest, WritesTheEditorsLayout) {
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "Sound", "1"));
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "BlackList", "A\r\n"));
    ASSERT_TRUE(
        registry().set_string(Hive::LocalMachine, "Software\\Brennick", "CountryCode", "43"));
    EXPECT_EQ(user_text(),
              "REGEDIT4\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software]\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Brennick]\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund]\r\n"
              "\"Sound\"=\"1\"\r\n"
              "\"BlackList\"=hex(1):41,0d,0a,00\r\n"
              "\r\n");
    // The LocalMachine value goes only to the other hive's file.
    EXPECT_EQ(pm.read(registry().file(Hive::LocalMachine)),
              "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Brennick]\r\n\"CountryCode\"=\"43\"\r\n\r\n");
    EXPECT_EQ(registry().get_string(Hive::LocalMachine, "Software\\Brennick", "CountryCode"), "43");
    // The same key path in the other hive shares no values.
    EXPECT_EQ(registry().get_string(Hive::CurrentUser, "Software\\Brennick", "CountryCode"),
              std::nullopt);
}

TEST_F(RegistryTest, AwkwardValuesSurviveWriteAndRead) {
    // 10 lines of 8 bytes, 90 of 9 and 50 of 10 make about 1,390 bytes, with CR LF throughout.
    std::string long_list;
    for (int i = 0; i < 150; ++i) {
        long_list += "0900" + std::to_string(i) + ",\r\n";
    }
    // Each case targets one way data or names could break a line-based file; the s suffix keeps
    // the zero byte in "a\0b".
    const std::pair<std::string, std::string> cases[] = {
        {"Quotes", "say \"hi\" \"\""},
        {"Backslashes", "C:\\dir\\\\"},
        {"Line ends", "a\r\nb\nc\r"},
        {"Tab", "a\tb"},
        {"High bytes", "M\xE4rz \x80\x9F\xFF"},
        {"Empty", ""},
        {"Controls", "\x01\x1A\x7F"},
        {"Zero byte", "a\0b"s},
        {"Blank edges", "  x  "},
        {"Long list", long_list},
        {"Odd \"name\" \\ \xE4", "v"},
        {"", "the default value"},
    };
    for (const auto& [name, data] : cases) {
        ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, name, data)) << name;
    }
    // Whatever the data, the file may hold control bytes only as CR LF line ends.
    EXPECT_FALSE(has_stray_control_bytes(user_text()));
    // A change to one value rewrites the file; every other value stays exact.
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "Tab", "b\ta"));
    // A second store reads the rewritten file from disk.
    const RegistryStore fresh = other_store();
    std::vector<std::string> names;
    for (const auto& [name, data] : cases) {
        names.push_back(name);
        EXPECT_EQ(fresh.get_string(Hive::CurrentUser, kKey, name), name == "Tab" ? "b\ta" : data)
            << name;
    }
    // Names come back in first-write order, so the empty default name comes last.
    EXPECT_EQ(fresh.value_names(Hive::CurrentUser, kKey), names);
    // A file the store wrote itself must not be put aside as damaged.
    EXPECT_FALSE(fs::exists(user_file().string() + ".damaged"));
}

TEST_F(RegistryTest, NamesWithoutRegardToCaseKeepTheirFirstCase) {
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "LogCalls", "1"));
    // Other case in every part plus a trailing backslash must still reach the same key and value.
    ASSERT_TRUE(
        registry().set_string(Hive::CurrentUser, "SOFTWARE\\brennick\\VORLUND\\", "logcalls", "0"));
    EXPECT_EQ(get("LOGCALLS"), "0");
    // The list keeps the first spelling, LogCalls, while the data is the later "0".
    EXPECT_EQ(registry().value_names(Hive::CurrentUser, "software\\brennick\\vorlund"),
              std::vector<std::string>{"LogCalls"});
    const std::string text = user_text();
    EXPECT_NE(text.find("\"LogCalls\"=\"0\""), std::string::npos);
    // No part of the file uses the later spelling of the key.
    EXPECT_EQ(text.find("VORLUND"), std::string::npos);

    // A parent made on the way exists under any case.
    EXPECT_TRUE(registry().key_exists(Hive::CurrentUser, "software\\BRENNICK"));
    EXPECT_FALSE(registry().key_exists(Hive::CurrentUser, "Software\\Brennick\\Telvanor"));
    EXPECT_FALSE(registry().key_exists(Hive::LocalMachine, kKey));
    EXPECT_EQ(registry().get_string(Hive::CurrentUser, "Software\\Other", "LogCalls"),
              std::nullopt);
    EXPECT_EQ(get("Missing"), std::nullopt);
}

// Key names lose the blanks around them, in what is written as in what is
// read, so a key comes back after a reload under the name it was given;
// value names are quoted and keep every blank.
TEST_F(RegistryTest, NamesWithBlankEdgesReadBackAfterAReload) {
    // All four fold to the same path as kKey, so each round overwrites the one value " Sound "
    // with d1, d2 and so on.
    const std::string_view keys[] = {
        "Software\\Brennick\\ Vorlund ",
        "Software\\Brennick\\Vorlund  ",
        " Software \\ Brennick\\Vorlund",
        "Software\\Brennick\\Vorlund\\  \\",
    };
    int round = 0;
    for (const auto key : keys) {
        SCOPED_TRACE(key);
        const std::string data = "d" + std::to_string(++round);
        ASSERT_TRUE(registry().set_string(Hive::CurrentUser, key, " Sound ", data));
        const RegistryStore fresh = other_store();
        EXPECT_TRUE(fresh.key_exists(Hive::CurrentUser, key));
        EXPECT_EQ(fresh.get_string(Hive::CurrentUser, key, " Sound "), data);
        EXPECT_EQ(fresh.get_string(Hive::CurrentUser, kKey, " Sound "), data);
        // Value names are not trimmed, so "Sound" is a different name, and it is missing.
        EXPECT_EQ(fresh.get_string(Hive::CurrentUser, key, "Sound"), std::nullopt);
        EXPECT_EQ(fresh.value_names(Hive::CurrentUser, key), std::vector<std::string>{" Sound "});
    }
    // No written header keeps a blank after a name.
    EXPECT_EQ(user_text().find("Vorlund "), std::string::npos);

    // Files written by hand with blanks inside the brackets still read.
    pm.write(user_file(),
             "REGEDIT4\r\n\r\n[ HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund ]\r\n"
             "\"Sound\"=\"1\"\r\n[HKEY_CURRENT_USER\\Software\\ Brennick \\Telvanor]\r\n"
             "\"Action\"=\"2\"\r\n");
    // The reader trims blanks inside the brackets and around middle names.
    EXPECT_EQ(get("Sound"), "1");
    EXPECT_EQ(registry().get_string(Hive::CurrentUser, "Software\\Brennick\\Telvanor", "Action"),
              "2");
    EXPECT_EQ(registry().get_string(Hive::CurrentUser, "Software\\ Brennick \\Telvanor", "Action"),
              "2");
}

TEST_F(RegistryTest, CreatesKeysAndDeletesValues) {
    // create_key alone writes the key and its parents, with no values.
    ASSERT_TRUE(registry().create_key(Hive::CurrentUser, "Software\\Brennick\\Telvanor"));
    EXPECT_TRUE(registry().key_exists(Hive::CurrentUser, "Software\\Brennick\\Telvanor"));
    EXPECT_TRUE(registry().value_names(Hive::CurrentUser, "Software\\Brennick\\Telvanor").empty());
    const std::string created = user_text();
    // Creating an existing parent in another case leaves the file byte for byte the same.
    ASSERT_TRUE(registry().create_key(Hive::CurrentUser, "software\\brennick"));
    EXPECT_EQ(user_text(), created);

    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "Sound", "1"));
    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "Popup", "3"));
    // Deletion compares names without regard to case.
    EXPECT_TRUE(registry().delete_value(Hive::CurrentUser, kKey, "SOUND"));
    EXPECT_EQ(get("Sound"), std::nullopt);
    EXPECT_EQ(get("Popup"), "3");
    const std::string after_delete = user_text();
    // Deleting a name already gone, or under a missing key, returns true and leaves the file
    // untouched.
    EXPECT_TRUE(registry().delete_value(Hive::CurrentUser, kKey, "Sound"));
    EXPECT_TRUE(registry().delete_value(Hive::CurrentUser, "Software\\None", "Sound"));
    EXPECT_EQ(user_text(), after_delete);
}

TEST_F(RegistryTest, ReadsOtherWritersFilesAndKeepsWhatItDoesNotKnow) {
    // LF line ends, a comment, non-string types, a hex value continued onto a second line and a
    // block of the other hive.
    const std::string file =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; exported by hand\n"
        "[HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund]\n"
        "@=\"default\"\n"
        "\"Count\"=dword:0000002a\n"
        "\"Blob\"=hex:01,02,\\\n"
        "  03\n"
        "\"Path\"=hex(2):25,00,54,00,00,00\n"
        "\"Wide\"=hex(1):4d,00,e4,00,72,00,7a,00,ac,20,00,00\n"
        "\"Plain\"=\"C:\\\\x \\\"q\\\"\"\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
        "\"Other\"=\"hive\"\n";
    pm.write(user_file(), file);
    EXPECT_EQ(get(""), "default");
    // dword and plain hex values exist, but get_string returns nothing for them; hex(2) and hex(1)
    // data are read as strings.
    EXPECT_EQ(get("Count"), std::nullopt);
    EXPECT_EQ(get("Blob"), std::nullopt);
    EXPECT_EQ(get("Path"), "%T");
    EXPECT_EQ(get("Wide"), "M\xE4rz\x80");
    EXPECT_EQ(get("Plain"), "C:\\x \"q\"");
    // Every value is listed in file order, whatever its type.
    EXPECT_EQ(registry().value_names(Hive::CurrentUser, kKey),
              (std::vector<std::string>{"", "Count", "Blob", "Path", "Wide", "Plain"}));

    ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "New", "\x80\n"));
    // The rewrite keeps the header, the LF line ends, every unknown value line and the other
    // hive's block as they were. It drops only the comment and adds New in hex(1) form.
    EXPECT_EQ(user_text(),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund]\n"
              "@=\"default\"\n"
              "\"Count\"=dword:0000002a\n"
              "\"Blob\"=hex:01,02,\\\n"
              "  03\n"
              "\"Path\"=hex(2):25,00,54,00,00,00\n"
              "\"Wide\"=hex(1):4d,00,e4,00,72,00,7a,00,ac,20,00,00\n"
              "\"Plain\"=\"C:\\\\x \\\"q\\\"\"\n"
              "\"New\"=hex(1):ac,20,0a,00,00,00\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
              "\"Other\"=\"hive\"\n"
              "\n");
    EXPECT_EQ(get("New"), "\x80\n");
    // Lines the store does not understand do not make the file count as damaged.
    EXPECT_FALSE(fs::exists(user_file().string() + ".damaged"));
}

TEST_F(RegistryTest, DamagedFileKeepsItsReadableValuesAndIsKeptAside) {
    const std::string header =
        "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Brennick\\Vorlund]\r\n";
    const std::string keep = "\"Keep1\"=\"a\"\r\n\"Keep2\"=\"b\"\r\n";
    // substr(12) drops the 12 bytes of REGEDIT4 and two CR LF pairs, leaving only the key header
    // line.
    const std::pair<std::string, std::string> cases[] = {
        {"missing header", header.substr(12) + keep},
        {"binary bytes",
         header + "\"Keep1\"=\"a\"\r\n\"Bad\"=\"x\0y\"\r\n\0\0\0\r\n\"Keep2\"=\"b\"\r\n"s},
        {"line that does not parse", header + "\"Keep1\"=\"a\"\r\nBad=x\r\n\"Keep2\"=\"b\"\r\n"},
        {"value before any key", "REGEDIT4\r\n\r\n\"Bad\"=\"x\"\r\n" + header.substr(12) + keep},
        {"unterminated string", header + keep + "\"Bad\"=\"cut sh"},
        {"hex continuation at the end", header + keep + "\"Bad\"=hex(1):41,42,\\\r\n"},
        {"hex cut short", header + keep + "\"Bad\"=hex(1):41,4"},
        {"hex without terminator", header + keep + "\"Bad\"=hex(1):41,42"},
        {"damaged key header",
         header + keep + "[HKEY_CURRENT_USER\\Software\\Ot\0her]\r\n\"Bad\"=\"x\"\r\n"s},
        {"truncated header", "REGED"},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        fs::remove_all(user_file().parent_path());
        pm.write(user_file(), bytes);
        // Only the cut-short file header loses everything; in every other case Keep1 and Keep2
        // stay readable.
        const bool whole = name != "truncated header";
        EXPECT_EQ(get("Keep1"), whole ? std::optional<std::string>("a") : std::nullopt);
        // No damaged line may yield the value Bad.
        EXPECT_EQ(get("Bad"), std::nullopt);
        ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "New", "n"));
        // The first write puts the damaged bytes aside unchanged before replacing the file.
        EXPECT_EQ(pm.read(user_file().string() + ".damaged"), bytes);
        const RegistryStore fresh = other_store();
        EXPECT_EQ(fresh.get_string(Hive::CurrentUser, kKey, "New"), "n");
        const std::vector<std::string> expected_names =
            whole ? std::vector<std::string>{"Keep1", "Keep2", "New"}
                  : std::vector<std::string>{"New"};
        EXPECT_EQ(fresh.value_names(Hive::CurrentUser, kKey), expected_names);
        // The new file is clean: the next write puts nothing aside.
        ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "New", "m"));
        EXPECT_FALSE(fs::exists(user_file().string() + ".damaged.1"));
    }
}

TEST_F(RegistryTest, BrokenBytesNeverCrashAndAWriteKeepsWhatWasReadable) {
    // Values with tab, quote, backslash, a high byte and CR LF make a valid file long enough to
    // cut and flip in many places.
    for (const char* name : {"Sound", "Popup", "Trace", "TraceMask", "BlackList", "WhiteList"}) {
        registry().set_string(Hive::CurrentUser, kKey, name,
                              std::string(name) + "\t\"\\\xE4\r\n" + std::string(40, 'x'));
    }
    const std::string valid = user_text();
    std::mt19937 random(20240611);
    for (int round = 0; round < 150; ++round) {
        SCOPED_TRACE(round);
        std::string bytes;
        // Rounds cycle through three kinds of input. Rounds 0, 3, ... use up to 599 random bytes;
        // rounds 1, 4, ... use a prefix of the valid file with three bytes overwritten; rounds 2,
        // 5, ... use a plain prefix.
        if (round % 3 == 0) {
            bytes.resize(random() % 600);
            std::generate(bytes.begin(), bytes.end(), [&] { return static_cast<char>(random()); });
        } else {
            // Taking the remainder by size + 1 allows both the empty file and the whole file.
            bytes = valid.substr(0, random() % (valid.size() + 1));
            for (int flips = round % 3 == 1 ? 3 : 0; flips > 0 && !bytes.empty(); --flips) {
                bytes[random() % bytes.size()] = static_cast<char>(random());
            }
        }
        fs::remove_all(user_file().parent_path());
        pm.write(user_file(), bytes);
        const auto before = values_of_key();
        // The result is not checked; the call only runs a lookup on the broken bytes before the
        // write.
        registry().key_exists(Hive::CurrentUser, kKey);
        ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "FuzzCheck", "yes"));
        auto after = values_of_key();
        EXPECT_EQ(after["FuzzCheck"], "yes");
        after.erase("FuzzCheck");
        // The write must keep every value that was readable before and add none but FuzzCheck.
        EXPECT_EQ(after, before);
        // A copy put aside must hold exactly the bytes that were there.
        if (fs::exists(user_file().string() + ".damaged")) {
            EXPECT_EQ(pm.read(user_file().string() + ".damaged"), bytes);
        }
    }
}

TEST_F(RegistryTest, TwoWritersAtOnceLoseNothing) {
    constexpr int kWrites = 100;
    // Each writer uses its own store, as a separate process would, and stops at its first failed
    // write.
    auto writer = [&](std::string prefix) {
        return [this, prefix]() {
            RegistryStore own = other_store();
            for (int i = 0; i < kWrites; ++i) {
                if (!own.set_string(Hive::CurrentUser, kKey, prefix + std::to_string(i),
                                    std::to_string(i))) {
                    return false;
                }
            }
            return true;
        };
    };
    ASSERT_TRUE(run_at_once({writer("a"), writer("b")}));
    // 200 names in all, so neither writer may overwrite the other's additions with an older copy
    // of the file.
    EXPECT_EQ(registry().value_names(Hive::CurrentUser, kKey).size(), 2u * kWrites);
    for (int i = 0; i < kWrites; ++i) {
        EXPECT_EQ(get("a" + std::to_string(i)), std::to_string(i));
        EXPECT_EQ(get("b" + std::to_string(i)), std::to_string(i));
    }
}

TEST_F(RegistryTest, ReadOnlyStoreFailsCleanly) {
    // A plain file stands where a directory would have to be, so no hive file can be made under
    // it.
    pm.write(pm.root() / "blocker", "not a directory");
    RegistryStore blocked(pm.root() / "blocker" / "HKEY_CURRENT_USER.reg",
                          pm.root() / "blocker" / "HKEY_LOCAL_MACHINE.reg");
    EXPECT_FALSE(blocked.set_string(Hive::CurrentUser, kKey, "Sound", "1"));
    EXPECT_FALSE(blocked.create_key(Hive::LocalMachine, kKey));
    // Deleting from a key that cannot exist still succeeds, since nothing changes.
    EXPECT_TRUE(blocked.delete_value(Hive::CurrentUser, kKey, "Sound"));
    EXPECT_EQ(blocked.get_string(Hive::CurrentUser, kKey, "Sound"), std::nullopt);
    EXPECT_EQ(pm.read(pm.root() / "blocker"), "not a directory");

    // Skipped when running as root, since root is not bound by the directory's permission bits.
    if (geteuid() != 0) {
        ASSERT_TRUE(registry().set_string(Hive::CurrentUser, kKey, "Sound", "1"));
        const std::string before = user_text();
        const auto dir = user_file().parent_path();
        // Read and search only: a write fails, and deleting a value that exists fails too.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(registry().set_string(Hive::CurrentUser, kKey, "Sound", "0"));
        EXPECT_FALSE(registry().delete_value(Hive::CurrentUser, kKey, "Sound"));
        fs::permissions(dir, fs::perms::owner_all);
        // The failed calls must leave the file exactly as it was.
        EXPECT_EQ(user_text(), before);
    }
}

TEST_F(RegistryTest, RefusesNamesThatWouldBreakTheFile) {
    // A CR LF in a value name or an LF in a key name is refused, and a refused write creates no
    // file.
    EXPECT_FALSE(registry().set_string(Hive::CurrentUser, kKey, "a\r\nb", "1"));
    EXPECT_FALSE(registry().set_string(Hive::CurrentUser, "Software\n[HKEY_X]", "a", "1"));
    EXPECT_FALSE(fs::exists(user_file()));
}

}  // namespace
}  // namespace vorlund::platform
