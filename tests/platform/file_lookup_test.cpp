/*
 * Tests case-insensitive path lookup in a fresh data directory. find_existing_nocase matches every
 * component regardless of case and returns the path as spelled on disk, or nothing when any
 * component is missing. find_file_nocase accepts only a file. resolve_nocase keeps a name it
 * cannot find as written, under the directories it did find. is_network_path is false for local
 * paths whether or not they exist.
 */
#include "platform/file_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/private_machine.h"

namespace vorlund::platform {
namespace {

namespace fs = std::filesystem;

class FileLookup : public ::testing::Test {
  protected:
    testing::PrivateMachine machine_;
    // base_ is initialised after machine_ because members are initialised in declaration order, so
    // the machine exists when its directory is made.
    fs::path base_ = machine_.dir("data");
};

TEST_F(FileLookup, FindsAnExistingFileWhateverTheCase) {
    machine_.write(base_ / "TELBOOK.DAT", "upper");
    machine_.write(base_ / "lcr.ini", "lower");

    EXPECT_EQ(find_existing_nocase(base_ / "TELBOOK.DAT"), base_ / "TELBOOK.DAT");
    EXPECT_EQ(find_existing_nocase(base_ / "telbook.dat"), base_ / "TELBOOK.DAT");
    EXPECT_EQ(find_existing_nocase(base_ / "TelBook.Dat"), base_ / "TELBOOK.DAT");
    EXPECT_EQ(find_existing_nocase(base_ / "LCR.INI"), base_ / "lcr.ini");
}

TEST_F(FileLookup, FindsDirectoriesInOtherCaseOnTheWay) {
    machine_.write(base_ / "Lcr" / "Tables" / "step.txt", "x");
    EXPECT_EQ(find_existing_nocase(base_ / "LCR" / "tables" / "STEP.TXT"),
              base_ / "Lcr" / "Tables" / "step.txt");
    EXPECT_EQ(find_existing_nocase(base_ / "lcr" / "TABLES"), base_ / "Lcr" / "Tables");
    // "." and ".." are kept as written rather than normalised away, and the names around them are
    // still matched in their disk case.
    EXPECT_EQ(find_existing_nocase(base_ / "LCR" / "." / "tables" / ".." / "Tables" / "step.TXT"),
              base_ / "Lcr" / "." / "Tables" / ".." / "Tables" / "step.txt");
}

TEST_F(FileLookup, MissingFilesGiveNothing) {
    machine_.write(base_ / "TELBOOK.DAT", "x");
    EXPECT_EQ(find_existing_nocase(base_ / "TELBOOK.BAK"), std::nullopt);
    EXPECT_EQ(find_existing_nocase(base_ / "missing" / "TELBOOK.DAT"), std::nullopt);
    // A file cannot stand for a directory.
    EXPECT_EQ(find_existing_nocase(base_ / "telbook.dat" / "x"), std::nullopt);
    // An empty path finds nothing.
    EXPECT_EQ(find_existing_nocase(fs::path()), std::nullopt);
    // Looking for a file, a directory of that name does not count.
    EXPECT_EQ(find_file_nocase(base_ / "telbook.dat"), base_ / "TELBOOK.DAT");
    // base_ exists but is a directory, so a file lookup gives nothing.
    EXPECT_EQ(find_file_nocase(base_), std::nullopt);
}

TEST_F(FileLookup, SeveralCaseVariantsTakeTheFirstInNameOrder) {
    machine_.write(base_ / "step.txt", "lower");
    machine_.write(base_ / "STEP.TXT", "upper");
    machine_.write(base_ / "Step.txt", "mixed");
    // As written wins; else the first in byte order ("STEP.TXT" < "Step.txt" < "step.txt").
    EXPECT_EQ(find_existing_nocase(base_ / "Step.txt"), base_ / "Step.txt");
    // With no exact spelling on disk, the smallest name in byte order wins; uppercase letters sort
    // before lowercase ones in ASCII.
    EXPECT_EQ(find_existing_nocase(base_ / "step.TXT"), base_ / "STEP.TXT");
}

TEST_F(FileLookup, ResolveKeepsANewNameAsWrittenInTheDirectoryAsFound) {
    machine_.write(base_ / "Logs" / "VORLUND.TXT", "x");
    EXPECT_EQ(resolve_nocase(base_ / "LOGS" / "vorlund.txt"), base_ / "Logs" / "VORLUND.TXT");
    // The directory takes its disk spelling "Logs" while the missing last name stays "Phone.Log".
    EXPECT_EQ(resolve_nocase(base_ / "LOGS" / "Phone.Log"), base_ / "Logs" / "Phone.Log");
    // With the directory missing too, the whole path is kept as written.
    EXPECT_EQ(resolve_nocase(base_ / "Missing" / "Phone.Log"), base_ / "Missing" / "Phone.Log");
    EXPECT_EQ(resolve_nocase("Phone.Log"), fs::path("Phone.Log"));
}

TEST_F(FileLookup, LocalDirectoriesAreNoNetworkPaths) {
    EXPECT_FALSE(is_network_path(base_));
    EXPECT_FALSE(is_network_path(base_ / "missing"));
}

}  // namespace
}  // namespace vorlund::platform
