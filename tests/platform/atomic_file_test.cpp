/*
 * Tests update_file_locked and read_whole_file through their effects on disk. The change callback
 * is shown the current text, or nothing when there is no file, and returns a FileUpdate carrying
 * the new text and a flag to keep the old file aside. The tests check several things: missing
 * directories are made, and a lock file stays beside the target. Leftover temporaries of an
 * earlier writer are cleared, and old contents kept aside go to the first free ".damaged" name.
 * Links are followed and permissions kept, and paths that cannot be written fail without leaving
 * files behind.
 */
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::platform {
namespace {

namespace fs = std::filesystem;

// Sorted because directory iteration order is unspecified, so listings can be compared with a
// fixed vector.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The second field asks for the replaced file to be kept aside under a ".damaged" name rather than
// dropped.
FileUpdate replace_with(std::string text, bool keep_aside = false) {
    return FileUpdate{std::move(text), keep_aside};
}

TEST(AtomicFile, CreatesDirectoryAndFileAndSeesTheCurrentText) {
    testing::PrivateMachine pm;
    const fs::path file = pm.root() / "a" / "b" / "x.txt";
    std::vector<std::optional<std::string>> seen;
    // Returns a change callback that records what it was shown and writes next; next is captured
    // by value so the callback stays valid after record returns.
    auto record = [&](std::string next) {
        return [&seen, next](const std::optional<std::string>& current) {
            seen.push_back(current);
            return replace_with(next);
        };
    };
    // The length 7 keeps the embedded NUL; built from the literal alone the string would stop at
    // "one", so the round trip shows the text is handled as bytes.
    ASSERT_TRUE(update_file_locked(file, record(std::string("one\0two", 7))));
    ASSERT_TRUE(update_file_locked(file, record("three")));
    ASSERT_EQ(seen.size(), 2u);
    // The first call is shown no text at all, not an empty string, because the file did not exist
    // yet.
    EXPECT_FALSE(seen[0].has_value());
    EXPECT_EQ(seen[1], std::string("one\0two", 7));
    EXPECT_EQ(read_whole_file(file), "three");
    // Only the file and its lock file remain: no temporary files.
    EXPECT_EQ(names_in(file.parent_path()), (std::vector<std::string>{"x.txt", "x.txt.lock"}));
}

TEST(AtomicFile, NoTextLeavesTheFileAlone) {
    testing::PrivateMachine pm;
    const fs::path file = pm.root() / "x.txt";
    pm.write(file, "keep");
    // A default FileUpdate carries no text, so the call succeeds without touching the file.
    EXPECT_TRUE(update_file_locked(file, [](const auto&) { return FileUpdate{}; }));
    EXPECT_EQ(pm.read(file), "keep");
    // A missing file reads as nullopt, which stays distinct from an empty file.
    EXPECT_EQ(read_whole_file(pm.root() / "missing.txt"), std::nullopt);
}

TEST(AtomicFile, TheNextWriteClearsTheTemporaryFilesOfAKilledWriter) {
    testing::PrivateMachine pm;
    const fs::path dir = pm.dir("settings");
    const fs::path file = dir / "x.txt";
    pm.write(file, "old");
    // What a writer killed between making its temporary file and renaming it
    // leaves, beside names that only look alike.
    const std::vector<std::string> others = {"x.txt.tmp.1.2", "x.txt.tmp.1.2.3.4",
                                             "x.txt.tmp.a.b.c", "y.txt.tmp.1.2.3"};
    // Only this name, with three numeric fields after "x.txt.tmp.", is a temporary of x.txt;
    // expected below keeps every name in others, so those must survive the update.
    pm.write(dir / "x.txt.tmp.4711.123456789.0", "half a fi");
    for (const auto& name : others) {
        pm.write(dir / name, "not a temporary file of x.txt");
    }
    // The stray temporary does not change what a read returns; it is cleared only by the next
    // write.
    EXPECT_EQ(read_whole_file(file), "old");
    ASSERT_TRUE(update_file_locked(file, [](const auto&) { return replace_with("new"); }));
    EXPECT_EQ(read_whole_file(file), "new");
    std::vector<std::string> expected = others;
    expected.push_back("x.txt");
    expected.push_back("x.txt.lock");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in(dir), expected);
}

TEST(AtomicFile, KeepAsideTakesTheFirstFreeDamagedName) {
    testing::PrivateMachine pm;
    const fs::path file = pm.root() / "x.reg";
    // Each round writes fresh bad text and replaces it with keep-aside set, so the three old texts
    // land on ".damaged", ".damaged.1" and ".damaged.2" in turn.
    for (const char* old_text : {"bad 1", "bad 2", "bad 3"}) {
        pm.write(file, old_text);
        ASSERT_TRUE(
            update_file_locked(file, [](const auto&) { return replace_with("good", true); }));
    }
    EXPECT_EQ(pm.read(file), "good");
    EXPECT_EQ(pm.read(pm.root() / "x.reg.damaged"), "bad 1");
    EXPECT_EQ(pm.read(pm.root() / "x.reg.damaged.1"), "bad 2");
    EXPECT_EQ(pm.read(pm.root() / "x.reg.damaged.2"), "bad 3");
    // Nothing to keep aside when there was no file.
    const fs::path fresh = pm.root() / "new.reg";
    ASSERT_TRUE(update_file_locked(fresh, [](const auto&) { return replace_with("x", true); }));
    EXPECT_FALSE(fs::exists(pm.root() / "new.reg.damaged"));
}

TEST(AtomicFile, KeepsPermissionsAndFollowsLinks) {
    testing::PrivateMachine pm;
    const fs::path real = pm.root() / "real.ini";
    const fs::path link = pm.root() / "link.ini";
    pm.write(real, "old");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    fs::create_symlink(real, link);
    // The update goes through the link: the link stays a link, and the real file gets the new text
    // with its 0640 mode.
    ASSERT_TRUE(update_file_locked(link, [](const auto&) { return replace_with("new"); }));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(pm.read(real), "new");
    struct stat info {};
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(AtomicFile, FailsCleanlyWhereNothingCanBeWritten) {
    testing::PrivateMachine pm;
    pm.write(pm.root() / "blocker", "a file, not a directory");
    bool called = false;
    auto change = [&](const auto&) {
        called = true;
        return replace_with("x");
    };
    // One parent component is a regular file, so the directory cannot be made; the change callback
    // is never reached.
    EXPECT_FALSE(update_file_locked(pm.root() / "blocker" / "x.txt", change));
    // A directory where the file should be cannot be read or replaced.
    fs::create_directories(pm.root() / "dir.txt");
    EXPECT_FALSE(update_file_locked(pm.root() / "dir.txt", change));
    EXPECT_FALSE(called);
    EXPECT_EQ(pm.read(pm.root() / "blocker"), "a file, not a directory");
    EXPECT_TRUE(fs::is_directory(pm.root() / "dir.txt"));

    // The superuser ignores directory write permission, so this case means something only for
    // other users.
    if (geteuid() != 0) {
        const fs::path dir = pm.dir("readonly");
        pm.write(dir / "x.txt", "old");
        // With read and search but no write permission, the file stays readable but no lock or
        // temporary file can be made beside it.
        fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(update_file_locked(dir / "x.txt", change));
        // Write permission is restored before the checks, so nothing after this test step runs
        // into the read-only directory.
        fs::permissions(dir, fs::perms::owner_all);
        EXPECT_EQ(pm.read(dir / "x.txt"), "old");
        // The failed attempt left neither a lock file nor a temporary behind.
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"x.txt"});
    }
}

}  // namespace
}  // namespace vorlund::platform
