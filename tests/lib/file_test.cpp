/*
 * Exercises the file library against a private scratch directory: wildcard counting and sizes,
 * stream and descriptor opens with their sharing rules, and copying, appending, moving and
 * scrambling with cleanup on failure. The FileTest fixture gives every test a fresh work directory
 * from a PrivateMachine and builds library paths below it. It sets up and checks files through the
 * machine rather than through the functions under test. FopenSharing reuses that fixture and runs
 * one open-then-open pair for each table row. Tests that need /dev/shm on a separate file system,
 * or /proc, skip themselves when the host lacks them.
 */
#include "lib/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>

#include "lib/lib_helpers.h"
#include "tests/support/private_machine.h"

namespace vorlund::lib {
namespace {

namespace fs = std::filesystem;

class FileTest : public ::testing::Test {
  protected:
    // A path below the test's own directory, as the library takes it.
    std::string at(std::string_view name) const { return (work_ / std::string(name)).string(); }

    void write(std::string_view name, std::string_view bytes) const {
        // Setup and checks go through the machine, not the library under test, so they don't
        // depend on the functions being tested.
        machine_.write(work_ / std::string(name), bytes);
    }
    std::string read(std::string_view name) const {
        return machine_.read(work_ / std::string(name));
    }
    // fs::exists does no case folding of its own, so tests use it to see which exact spelling the
    // library created.
    bool exists(std::string_view name) const { return fs::exists(work_ / std::string(name)); }

    std::string read_stream(std::FILE* stream) const {
        std::string text;
        char buffer[256];
        std::size_t n = 0;
        // Reads from wherever the stream stands until fread returns 0, which covers both end of
        // file and a read error; callers position the stream first.
        while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
            text.append(buffer, n);
        }
        return text;
    }

    testing::PrivateMachine machine_;
    // Members are built in declaration order, so machine_ exists before this initializer asks it
    // for the directory; swapping the two would call dir on an unbuilt machine.
    fs::path work_ = machine_.dir("work");
};

// Every byte value, many times over: more than two copy blocks, and both the
// bytes that scrambling changes and those it leaves alone.
std::string sample_bytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Because 7 is odd, i * 7 runs through all 256 byte values in every aligned block of 256,
        // and i / 256 shifts each later block by one: i = 1 gives 7, i = 256 gives (1792 + 1) &
        // 0xFF = 1, and i = 300 gives 2101 & 0xFF = 53.
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    }
    return bytes;
}

// --- FILE_Exist and FILE_GetSize ------------------------------------------

TEST_F(FileTest, ExistCountsMatchingFilesButNoDirectoriesAndAddsTheirSizes) {
    write("TRACE.TXT", std::string(10, 'a'));
    write("trace1.txt", std::string(20, 'b'));
    write("Trace22.Txt", std::string(30, 'c'));
    write("TRACE.LOG", std::string(40, 'd'));
    write("OLDTRACE.TXT", std::string(50, 'e'));
    // A directory whose name fits the pattern; the counts below show that it is left out.
    fs::create_directory(work_ / "TRACE9.TXT");

    std::uint32_t total = 0;
    // Case is ignored: TRACE.TXT, trace1.txt and Trace22.Txt fit TRACE*.TXT (10 + 20 + 30 = 60),
    // while TRACE.LOG, OLDTRACE.TXT and the directory do not.
    EXPECT_EQ(FILE_Exist(work_.string(), "TRACE*.TXT", &total), 3);
    EXPECT_EQ(total, 60u);

    // The caller owns the total: a second call adds to it.
    EXPECT_EQ(FILE_Exist(at("trace?.txt"), std::nullopt, &total), 1);
    // Only trace1.txt fits trace?.txt, since ? takes exactly one character: 60 + 20 = 80.
    EXPECT_EQ(total, 80u);

    // The five files all contain a dot, so "*.*" and "*" count the same five; the directory
    // TRACE9.TXT is left out of both.
    EXPECT_EQ(FILE_Exist(work_.string(), "*.*"), 5);
    EXPECT_EQ(FILE_Exist(work_.string(), "*"), 5);
    EXPECT_EQ(FILE_Exist(work_.string(), "*.DAT"), 0);
}

TEST_F(FileTest, ExistFindsOneFileWhateverTheCaseButNeverADirectory) {
    write("Sub/TELBOOK.DAT", "x");
    EXPECT_EQ(FILE_Exist(at("Sub/TELBOOK.DAT")), 1);
    // Case is ignored in the directory part as well as in the file name.
    EXPECT_EQ(FILE_Exist(at("SUB/telbook.dat")), 1);
    // The name may also be passed separately, and the library joins it to the directory.
    EXPECT_EQ(FILE_Exist(at("sub"), "Telbook.Dat"), 1);
    EXPECT_EQ(FILE_Exist(at("SUB/*.dat")), 1);

    // A directory gives 0 however it is named: whole, as the name argument, or with a trailing
    // separator that leaves an empty name.
    EXPECT_EQ(FILE_Exist(at("Sub")), 0);
    EXPECT_EQ(FILE_Exist(work_.string(), "Sub"), 0);
    EXPECT_EQ(FILE_Exist(at("Sub/")), 0);
    EXPECT_EQ(FILE_Exist(at("Sub/MISSING.DAT")), 0);
    // A missing directory gives 0 rather than an error, and so does an empty path.
    EXPECT_EQ(FILE_Exist(at("Nowhere/*.dat")), 0);
    EXPECT_EQ(FILE_Exist(""), 0);
}

// A directory chain that makes dir + '/' + name exactly as long as limit.
std::string directory_for_length(const fs::path& base, std::size_t name_length, std::size_t limit) {
    std::string dir = base.string();
    // Stops once dir plus '/' plus the name reaches limit exactly; the caller must pass a base
    // short enough to leave room.
    while (dir.size() + 1 + name_length < limit) {
        const std::size_t room = limit - (dir.size() + 1 + name_length);
        // Each step adds '/' and a component; leave no room of exactly 1.
        std::size_t part = std::min<std::size_t>(room - 1, 40);
        // A step costs '/' plus at least one character, so a leftover of 1 could never be filled.
        // With room 42, part = min(41, 40) = 40 would leave 1, so part becomes 39 and leaves 2;
        // the next step spends those 2 on '/' plus one character and ends at the limit.
        if (room - 1 - part == 1) {
            --part;
        }
        dir += '/';
        dir += std::string(part, 'd');
    }
    fs::create_directories(dir);
    return dir;
}

TEST_F(FileTest, ExistKeepsTheLengthLimitAndDoesNotDoubleTheSeparator) {
    const std::string name = "LIMIT.TXT";
    // 259 characters is accepted here, and the calls below show that 260 is refused.
    const std::string dir = directory_for_length(work_, name.size(), 259);
    const std::string full = dir + "/" + name;
    ASSERT_EQ(full.size(), 259u);
    // Written through the machine, since the library's own length check is what is under test.
    machine_.write(full, "12345");

    EXPECT_EQ(FILE_Exist(full), 1);
    // The library joins dir and name with one '/', giving the same 259 characters.
    EXPECT_EQ(FILE_Exist(dir, name), 1);
    // A trailing separator is not doubled, so this is still 259 characters.
    EXPECT_EQ(FILE_Exist(dir + "/", name), 1);
    EXPECT_EQ(FILE_GetSize(full), 5u);

    // One more character and the same file counts as missing.
    EXPECT_EQ(FILE_Exist(dir + "//", name), 0);
    // A leading extra '/' makes 260 characters; every entry point is expected to refuse it, and
    // the failed copy must create no destination.
    EXPECT_EQ(FILE_Exist("/" + full), 0);
    EXPECT_EQ(FILE_GetSize("/" + full), 0u);
    EXPECT_EQ(FILE_fopen("/" + full, "rb", false), nullptr);
    EXPECT_FALSE(FILE_CreateFile("/" + full, "rb", false));
    EXPECT_EQ(FILE_Copy(at("copy.txt"), "/" + full, 0, false, false, nullptr, false), 0);
    EXPECT_FALSE(exists("copy.txt"));
}

TEST_F(FileTest, GetSizeOfTheFirstMatch) {
    write("b.log", std::string(7, 'b'));
    write("a.log", std::string(3, 'a'));
    fs::create_directory(work_ / "dir.log");
    EXPECT_EQ(FILE_GetSize(at("B.LOG")), 7u);
    // Both a.log and b.log fit ?.log; the expected 3 is a.log's size although b.log was written
    // first, so the first match is not the first file written.
    EXPECT_EQ(FILE_GetSize(at("?.log")), 3u);
    EXPECT_EQ(FILE_GetSize(at("missing.log")), 0u);
    // A directory has no size here: named directly, or as the only match of d*.log, it gives 0.
    EXPECT_EQ(FILE_GetSize(at("dir.log")), 0u);
    EXPECT_EQ(FILE_GetSize(at("d*.log")), 0u);
}

// --- FILE_fopen and FILE_fclose -------------------------------------------

TEST_F(FileTest, FopenModes) {
    // Read modes never create a file: both fail on a missing file and leave nothing behind.
    EXPECT_EQ(FILE_fopen(at("missing.txt"), "r", false), nullptr);
    EXPECT_EQ(FILE_fopen(at("missing.txt"), "r+", false), nullptr);
    EXPECT_FALSE(exists("missing.txt"));

    // Appending creates the file, and 't' in the mode is accepted.
    FileStream log = FILE_fopen(at("new.txt"), "at", false);
    ASSERT_NE(log, nullptr);
    std::fputs("first\r\n", log.get());
    // Closing returns 0 and empties the FileStream, and closing an empty one again also returns 0.
    EXPECT_EQ(FILE_fclose(log), 0);
    EXPECT_EQ(log, nullptr);
    EXPECT_EQ(FILE_fclose(log), 0);

    log = FILE_fopen(at("NEW.TXT"), "ab", false);  // the existing file, whatever the case
    ASSERT_NE(log, nullptr);
    std::fputs("second\r\n", log.get());
    FILE_fclose(log);
    EXPECT_EQ(read("new.txt"), "first\r\nsecond\r\n");
    // The append went to new.txt itself; no second file with the upper-case name appeared.
    EXPECT_FALSE(exists("NEW.TXT"));

    FileStream in = FILE_fopen(at("new.txt"), "rt", false);  // 't' translates nothing
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(read_stream(in.get()), "first\r\nsecond\r\n");
    FILE_fclose(in);

    FileStream both = FILE_fopen(at("new.txt"), "r+b", false);  // kept, read and written
    ASSERT_NE(both, nullptr);
    // r+b starts at offset 0 and writes over the first five bytes without truncating the rest.
    std::fputs("FIRST", both.get());
    FILE_fclose(both);
    EXPECT_EQ(read("new.txt"), "FIRST\r\nsecond\r\n");

    both = FILE_fopen(at("new.txt"), "a+", false);
    ASSERT_NE(both, nullptr);
    std::fputs("third", both.get());
    // In "a+" the write lands at the end; rewind moves back to the start and is also the
    // repositioning C requires between a write and a read on an update stream.
    std::rewind(both.get());
    EXPECT_EQ(read_stream(both.get()), "FIRST\r\nsecond\r\nthird");
    FILE_fclose(both);

    // wb truncates the existing file before writing.
    FileStream out = FILE_fopen(at("new.txt"), "wb", false);
    ASSERT_NE(out, nullptr);
    std::fputs("new", out.get());
    FILE_fclose(out);
    EXPECT_EQ(read("new.txt"), "new");

    fs::create_directory(work_ / "folder");
    // A directory is refused for reading and for appending alike.
    EXPECT_EQ(FILE_fopen(at("folder"), "rb", false), nullptr);
    EXPECT_EQ(FILE_fopen(at("folder"), "ab", false), nullptr);
}

// One row of the sharing table: the first open's mode and whether it is exclusive, the same for
// the second open, and whether that second open is expected to succeed.
struct SharingCase {
    const char* first_mode;
    bool first_exclusive;
    const char* second_mode;
    bool second_exclusive;
    bool second_opens;
};

// Turns a mode into part of a test name. '+' becomes "plus" because gtest names may hold only
// letters, digits and underscores, so describe("r+b", true) gives "rplusb_exclusive".
std::string describe(const char* mode, bool exclusive) {
    std::string text;
    for (const char* c = mode; *c; ++c) {
        text += *c == '+' ? std::string("plus") : std::string(1, *c);
    }
    return text + (exclusive ? "_exclusive" : "_shared");
}

// gtest finds this by argument-dependent lookup and uses it to print the row in failure messages.
void PrintTo(const SharingCase& c, std::ostream* out) {
    *out << describe(c.first_mode, c.first_exclusive) << " then "
         << describe(c.second_mode, c.second_exclusive);
}

// Gives each instantiated test a readable name, e.g. "rb_exclusive_then_rb_shared".
std::string sharing_name(const ::testing::TestParamInfo<SharingCase>& info) {
    return describe(info.param.first_mode, info.param.first_exclusive) + "_then_" +
           describe(info.param.second_mode, info.param.second_exclusive);
}

class FopenSharing : public FileTest, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(FopenSharing, ExclusiveHoldersKeepOthersOut) {
    const SharingCase& c = GetParam();
    write("shared.txt", "kept");
    FileStream first = FILE_fopen(at("shared.txt"), c.first_mode, c.first_exclusive);
    ASSERT_NE(first, nullptr);
    FileStream second = FILE_fopen(at("shared.txt"), c.second_mode, c.second_exclusive);
    // first is still open while the second open is tried, so each row is checked against a live
    // holder.
    EXPECT_EQ(second != nullptr, c.second_opens);
    if (!c.second_opens) {
        // A refused "w" must not have emptied the holder's file.
        const bool first_empties =
            std::string_view(c.first_mode).find('w') != std::string_view::npos;
        // If the holder itself opened with 'w', its own open emptied the file, not the refused
        // one.
        EXPECT_EQ(read("shared.txt"), first_empties ? "" : "kept");
        // Once the holder closes, the same open succeeds.
        FILE_fclose(first);
        EXPECT_NE(FILE_fopen(at("shared.txt"), c.second_mode, c.second_exclusive), nullptr);
    }
}

// In this table two shared opens coexist unless either uses 'w', and an exclusive open on either
// side refuses the second.
INSTANTIATE_TEST_SUITE_P(Modes, FopenSharing,
                         ::testing::Values(SharingCase{"rb", false, "rb", false, true},
                                           SharingCase{"ab", false, "rb", false, true},
                                           SharingCase{"rb", false, "ab", false, true},
                                           SharingCase{"rb", true, "rb", false, false},
                                           SharingCase{"rb", false, "rb", true, false},
                                           SharingCase{"ab", true, "rb", false, false},
                                           SharingCase{"r+b", true, "ab", false, false},
                                           SharingCase{"rb", false, "wb", false, false},
                                           SharingCase{"ab", false, "wb", true, false},
                                           SharingCase{"wb", false, "rb", false, false},
                                           SharingCase{"wb", false, "ab", false, false}),
                         sharing_name);

// --- FILE_CreateFile and FILE_CloseHandle ---------------------------------

std::string read_all(int fd) {
    std::string text;
    char buffer[64];
    ssize_t n = 0;
    // read returns 0 at the end and -1 on error; both stop the loop, so an error shows up only as
    // a shorter text.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

TEST_F(FileTest, CreateFileModes) {
    // As with fopen, a read-only open of a missing file fails and creates nothing.
    EXPECT_FALSE(FILE_CreateFile(at("missing.txt"), "rb", false));
    EXPECT_FALSE(exists("missing.txt"));

    FileHandle handle = FILE_CreateFile(at("handle.txt"), "r+b", false);  // opened or created
    ASSERT_TRUE(handle);
    // The handle exposes the raw descriptor, so writes go through POSIX write.
    ASSERT_EQ(::write(handle.get(), "abc", 3), 3);
    FILE_CloseHandle(handle);
    // Closing leaves the handle empty, which converts to false.
    EXPECT_FALSE(handle);
    FILE_CloseHandle(handle);  // an empty handle stays empty

    handle = FILE_CreateFile(at("HANDLE.TXT"), "ab", false);  // positioned at the end
    ASSERT_TRUE(handle);
    ASSERT_EQ(::write(handle.get(), "def", 3), 3);
    FILE_CloseHandle(handle);
    EXPECT_EQ(read("handle.txt"), "abcdef");

    handle = FILE_CreateFile(at("handle.txt"), "rb", false);
    ASSERT_TRUE(handle);
    EXPECT_EQ(read_all(handle.get()), "abcdef");
    // Never shared: a writer is refused while we read, and the file stays whole.
    EXPECT_FALSE(FILE_CreateFile(at("handle.txt"), "wb", false));
    // An exclusive stream open also fails while the handle holds the file.
    EXPECT_EQ(FILE_fopen(at("handle.txt"), "rb", true), nullptr);
    FILE_CloseHandle(handle);
    EXPECT_EQ(read("handle.txt"), "abcdef");

    handle = FILE_CreateFile(at("handle.txt"), "wb", false);
    ASSERT_TRUE(handle);
    FILE_CloseHandle(handle);
    // wb truncates: the file is empty once the handle closes.
    EXPECT_EQ(read("handle.txt"), "");
}

TEST(FileHandle, OwnsOneDescriptor) {
    testing::PrivateMachine machine;
    const std::string path = (machine.dir("work") / "h.txt").string();
    FileHandle a = FILE_CreateFile(path, "wb", false);
    ASSERT_TRUE(a);
    const int fd = a.get();
    // Moving hands over the same descriptor number and empties the source, so the descriptor has
    // one owner.
    FileHandle b = std::move(a);
    EXPECT_FALSE(a);
    EXPECT_EQ(b.get(), fd);
    // Assigning an empty handle releases the one it held.
    b = FileHandle();
    EXPECT_FALSE(b);
    // The descriptor was closed with its owner: the file can be had exclusively.
    EXPECT_TRUE(FILE_CreateFile(path, "rb", true));
}

// --- FILE_Copy ------------------------------------------------------------

TEST_F(FileTest, CopyLeavesTheSourceAndReportsTheSize) {
    const std::string bytes = sample_bytes(150'000);
    write("source.bin", bytes);
    write("dest.bin", "old content that is longer than nothing");
    std::uint32_t size = 0;
    // Mode 0 copies and returns 1; the existing destination is replaced wholly, and the source's
    // 150,000 bytes are reported through the size pointer.
    EXPECT_EQ(FILE_Copy(at("dest.bin"), at("source.bin"), 0, false, false, &size, false), 1);
    EXPECT_EQ(size, 150'000u);
    EXPECT_EQ(read("dest.bin"), bytes);
    EXPECT_EQ(read("source.bin"), bytes);
}

TEST_F(FileTest, CopyOfAnEmptyFileSucceedsWithSizeZero) {
    write("empty.txt", "");
    std::uint32_t size = 999;
    // The source is found despite the case of its name; the 999 is overwritten with 0, and an
    // empty destination is still created.
    EXPECT_EQ(FILE_Copy(at("copy.txt"), at("EMPTY.TXT"), 0, true, false, &size, false), 1);
    EXPECT_EQ(size, 0u);
    EXPECT_TRUE(exists("copy.txt"));
    EXPECT_EQ(read("copy.txt"), "");
}

TEST_F(FileTest, CopyFailsForAMissingSourceAndCreatesNothing) {
    std::uint32_t size = 7;
    // A plain copy, mode 1 and append all fail alike on a missing source.
    EXPECT_EQ(FILE_Copy(at("copy.txt"), at("missing.txt"), 0, false, false, &size, false), 0);
    EXPECT_EQ(FILE_Copy(at("copy.txt"), at("missing.txt"), 1, false, false, &size, false), 0);
    EXPECT_EQ(FILE_Copy(at("copy.txt"), at("missing.txt"), 0, false, false, &size, true), 0);
    EXPECT_FALSE(exists("copy.txt"));
    // On failure the size pointer is left untouched.
    EXPECT_EQ(size, 7u);

    fs::create_directory(work_ / "folder");
    // A directory as source fails as well, and a null size pointer is accepted.
    EXPECT_EQ(FILE_Copy(at("copy.txt"), at("folder"), 0, false, false, nullptr, false), 0);
    EXPECT_FALSE(exists("copy.txt"));
}

TEST_F(FileTest, ScrambledCopyTwiceGivesTheOriginalBack) {
    const std::string bytes = sample_bytes(70'000);
    write("plain.bin", bytes);
    ASSERT_EQ(FILE_Copy(at("scrambled.bin"), at("plain.bin"), 0, false, true, nullptr, false), 1);
    std::string expected = bytes;
    // The expected file is the original run through LIB_xor, the same scrambling that the copy
    // applies.
    LIB_xor(expected);
    EXPECT_EQ(read("scrambled.bin"), expected);
    // Guards against a scramble that changed nothing, which would let the round trip pass
    // trivially.
    EXPECT_NE(expected, bytes);
    ASSERT_EQ(FILE_Copy(at("back.bin"), at("scrambled.bin"), 0, false, true, nullptr, false), 1);
    // The scrambling is its own inverse, so scrambling the scrambled copy restores the original
    // bytes.
    EXPECT_EQ(read("back.bin"), bytes);
}

TEST_F(FileTest, AppendAddsToTheDestinationAndNeverMoves) {
    write("part2.txt", "second");
    write("all.txt", "first,");
    std::uint32_t size = 0;
    // With append set, mode 1 copies (result 1) instead of moving, and the reported size is the
    // destination's final size: 6 + 6 = 12 bytes.
    EXPECT_EQ(FILE_Copy(at("all.txt"), at("part2.txt"), 1, false, false, &size, true), 1);
    EXPECT_EQ(read("all.txt"), "first,second");
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(read("part2.txt"), "second");

    // Appending to a destination that doesn't exist creates it.
    EXPECT_EQ(FILE_Copy(at("fresh.txt"), at("part2.txt"), 0, false, false, &size, true), 1);
    EXPECT_EQ(read("fresh.txt"), "second");
}

TEST_F(FileTest, MoveOnTheSameFileSystemRenames) {
    write("from.txt", "moved bytes");
    write("to.txt", "replaced");
    ::chmod(at("from.txt").c_str(), 0640);
    struct stat before {};
    ASSERT_EQ(::stat(at("from.txt").c_str(), &before), 0);

    std::uint32_t size = 0;
    // Mode 2 returns 2 for a rename. It replaces to.txt, takes the source away, still reports the
    // 11 bytes, and keeps the inode and the 0640 mode set above.
    EXPECT_EQ(FILE_Copy(at("to.txt"), at("from.txt"), 2, false, false, &size, false), 2);
    EXPECT_EQ(size, 11u);
    EXPECT_FALSE(exists("from.txt"));
    EXPECT_EQ(read("to.txt"), "moved bytes");
    struct stat after {};
    ASSERT_EQ(::stat(at("to.txt").c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);  // renamed, not copied
    EXPECT_EQ(after.st_mode & 07777, 0640u);

    fs::create_directory(work_ / "sub");
    // Mode 1 also renames on the same file system, and the source is found despite its case.
    EXPECT_EQ(FILE_Copy(at("sub/moved.txt"), at("TO.TXT"), 1, false, false, nullptr, false), 2);
    EXPECT_EQ(read("sub/moved.txt"), "moved bytes");
    EXPECT_FALSE(exists("to.txt"));

    // A directory that is not there: the rename fails and the source stays.
    EXPECT_EQ(FILE_Copy(at("none/x.txt"), at("sub/moved.txt"), 1, false, false, nullptr, false), 0);
    EXPECT_TRUE(exists("sub/moved.txt"));
}

TEST_F(FileTest, MoveToAnotherFileSystemCopiesAndLeavesTheSource) {
    std::string pattern = "/dev/shm/vorlund-test-XXXXXX";
    // mkdtemp replaces the XXXXXX in place and creates the directory, so pattern then holds its
    // real name.
    if (!fs::is_directory("/dev/shm") || ::mkdtemp(pattern.data()) == nullptr) {
        GTEST_SKIP() << "no second file system at hand";
    }
    const fs::path other = pattern;
    struct stat here {};
    struct stat there {};
    ::stat(work_.c_str(), &here);
    ::stat(other.c_str(), &there);
    // Equal device numbers mean /dev/shm sits on the same file system, where a rename would
    // succeed and no copy could be forced.
    if (here.st_dev == there.st_dev) {
        fs::remove_all(other);
        GTEST_SKIP() << "/dev/shm is on the test directory's file system";
    }
    write("from.txt", "crossing");
    const std::string destination = (other / "to.txt").string();
    // Across file systems mode 1 returns 1 and copies, leaving the source where it was.
    EXPECT_EQ(FILE_Copy(destination, at("from.txt"), 1, false, false, nullptr, false), 1);
    EXPECT_EQ(machine_.read(destination), "crossing");
    EXPECT_EQ(read("from.txt"), "crossing");
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of the test.
    fs::remove_all(other, ec);
}

TEST_F(FileTest, CopyKeepsTheTimesWhenAsked) {
    write("old.txt", "old");
    const timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 500}};
    // utimensat takes the access time first and the modification time second: access 1,000,000,000
    // s, modification 1,100,000,000 s plus 500 ns.
    ASSERT_EQ(::utimensat(AT_FDCWD, at("old.txt").c_str(), times, 0), 0);

    // The fourth argument true keeps the source's times; the second copy, with false, gets fresh
    // ones.
    ASSERT_EQ(FILE_Copy(at("kept.txt"), at("old.txt"), 0, true, false, nullptr, false), 1);
    ASSERT_EQ(FILE_Copy(at("new.txt"), at("old.txt"), 0, false, false, nullptr, false), 1);
    struct stat kept {};
    struct stat fresh {};
    ASSERT_EQ(::stat(at("kept.txt").c_str(), &kept), 0);
    ASSERT_EQ(::stat(at("new.txt").c_str(), &fresh), 0);
    EXPECT_EQ(kept.st_mtim.tv_sec, 1'100'000'000);
    EXPECT_EQ(kept.st_mtim.tv_nsec, 500);
    EXPECT_EQ(kept.st_atim.tv_sec, 1'000'000'000);
    // A fresh copy's modification time is the present, well past the source's.
    EXPECT_GT(fresh.st_mtim.tv_sec, 1'100'000'000);
}

TEST_F(FileTest, CopyOntoItselfFailsAndKeepsTheFile) {
    write("self.txt", "precious");
    for (int mode : {0, 1, 2}) {
        for (bool append : {false, true}) {
            // Every mode, with and without append, must fail when reached through a differently
            // cased name; the streamed values name the failing combination.
            EXPECT_EQ(
                FILE_Copy(at("SELF.TXT"), at("self.txt"), mode, false, false, nullptr, append), 0)
                << mode << append;
        }
    }
    EXPECT_EQ(read("self.txt"), "precious");
}

TEST_F(FileTest, CopyRefusedForSharingTouchesNothing) {
    write("source.txt", "source");
    write("dest.txt", "destination");
    {
        FileStream held = FILE_fopen(at("dest.txt"), "rb", false);
        ASSERT_NE(held, nullptr);
        // A shared reader on the destination is enough to refuse the copy, which would have to
        // write it.
        EXPECT_EQ(FILE_Copy(at("dest.txt"), at("source.txt"), 0, false, false, nullptr, false), 0);
        EXPECT_EQ(read("dest.txt"), "destination");
    }
    {
        FileStream held = FILE_fopen(at("source.txt"), "rb", true);
        ASSERT_NE(held, nullptr);
        // An exclusive holder of the source refuses the copy as well.
        EXPECT_EQ(FILE_Copy(at("dest.txt"), at("source.txt"), 0, false, false, nullptr, false), 0);
        EXPECT_EQ(read("dest.txt"), "destination");
    }
}

TEST_F(FileTest, FailedCopyLeavesNoHalfWrittenDestination) {
    // The kernel's status files claim size 0 but yield text: the copy reads
    // more than the source's size and must count as failed.
    const std::string source = "/proc/self/status";
    if (!fs::exists(source)) {
        GTEST_SKIP() << "no /proc";
    }
    write("dest.txt", "old destination");
    std::uint32_t size = 42;
    EXPECT_EQ(FILE_Copy(at("dest.txt"), source, 0, false, false, &size, false), 0);
    // The failed copy removes the destination instead of leaving partial bytes, and the old
    // content goes with it.
    EXPECT_FALSE(exists("dest.txt"));
    EXPECT_EQ(size, 42u);

    write("log.txt", "kept lines\r\n");
    // With append set, a failed copy leaves the existing text as it was, with nothing added.
    EXPECT_EQ(FILE_Copy(at("log.txt"), source, 0, false, false, &size, true), 0);
    EXPECT_EQ(read("log.txt"), "kept lines\r\n");
}

}  // namespace
}  // namespace vorlund::lib
