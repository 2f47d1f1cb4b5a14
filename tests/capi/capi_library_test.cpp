/*
 * Tests the CAPI library loader in four parts: how library_search_dirs builds its ordered
 * directory list, how locate_library picks a file along that list, how first_unresolved_message
 * reports the first missing entry point, and how a CapiLibrary behaves when it is loaded, refused
 * or never loaded. The search tests build files through the fixture's machine with its dir and
 * write calls, so they do not depend on the host's configuration. Entry point checks get their
 * symbols from an injected SymbolLookup rather than a real library. Only the installed-library
 * test touches the host, and it skips when libcapi20.so.3 cannot be found.
 */
#include "capi/capi_library.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::capi {
namespace {

// Each test gets its own machine, so files written by one test are not visible to another.
class LibrarySearchTest : public ::testing::Test {
  protected:
    vorlund::testing::PrivateMachine machine;
};

// Expected order: the system dirs, then the ld.so.conf entries in file order. Each include is
// expanded where it stands, so a.conf and b.conf come between /conf/one and /conf/two. Comments,
// blank lines and the relative entry add nothing, and "/conf/two:/conf/three" splits into two
// entries. The current directory and LD_LIBRARY_PATH come last.
TEST_F(LibrarySearchTest, DirectoriesInTheDynamicLinkersOrderThenCurrentThenLdLibraryPath) {
    const auto etc = machine.dir("etc");
    machine.write(etc / "ld.so.conf",
                  "# the linker's own\n"
                  "/conf/one   # trailing comment\n"
                  "include ld.so.conf.d/*.conf\n"
                  "\n"
                  "/conf/two:/conf/three\n"
                  "relative/ignored\n");
    machine.write(etc / "ld.so.conf.d" / "a.conf", "/inc/a\n");
    machine.write(etc / "ld.so.conf.d" / "b.conf", "/inc/b\n");
    // An include that names itself ends instead of looping.
    machine.write(etc / "ld.so.conf.d" / "c.conf", "include c.conf\n");

    LibrarySearch search;
    search.system_dirs = {"/lib", "/usr/lib"};
    search.ld_so_conf = (etc / "ld.so.conf").string();
    search.current_dir = "/cwd";
    // Splitting "/l1::/l2" gives /l1, an empty entry that becomes /cwd, and /l2, which is the tail
    // of expected.
    search.ld_library_path = "/l1::/l2";  // the empty entry is the current directory

    const std::vector<std::string> expected = {"/lib",   "/usr/lib",  "/conf/one",   "/inc/a",
                                               "/inc/b", "/conf/two", "/conf/three", "/cwd",
                                               "/l1",    "/cwd",      "/l2"};
    EXPECT_EQ(library_search_dirs(search), expected);

    // A conf file that does not exist and an empty LD_LIBRARY_PATH add no entries and raise no
    // error, but /cwd still appears once.
    search.ld_so_conf = (etc / "missing.conf").string();
    search.ld_library_path.clear();
    EXPECT_EQ(library_search_dirs(search), (std::vector<std::string>{"/lib", "/usr/lib", "/cwd"}));
}

TEST_F(LibrarySearchTest, FindsTheFirstRegularFileOfThatName) {
    const auto first = machine.dir("first");
    const auto second = machine.dir("second");
    const auto cwd = machine.dir("cwd");
    LibrarySearch search;
    search.current_dir = cwd.string();
    search.ld_library_path = first.string() + ":" + second.string();
    // Nothing has been written yet, so the search finds no match.
    EXPECT_EQ(locate_library(kCapiLibraryName, search), std::nullopt);

    // A directory of that name is no library.
    machine.dir("first/libcapi20.so.3");
    // The directory under first is skipped, so the regular file in second is found even though
    // first is searched earlier.
    machine.write(second / "libcapi20.so.3", "");
    EXPECT_EQ(locate_library(kCapiLibraryName, search), (second / "libcapi20.so.3").string());

    // The current directory is searched before LD_LIBRARY_PATH, so this copy now wins over the one
    // in second.
    machine.write(cwd / "libcapi20.so.3", "");
    EXPECT_EQ(locate_library(kCapiLibraryName, search), (cwd / "libcapi20.so.3").string());

    CapiLibrary library;
    search.current_dir = machine.dir("elsewhere").string();
    search.ld_library_path.clear();
    EXPECT_EQ(library.load(search).status, LoadStatus::not_found);
    EXPECT_FALSE(library.loaded());
}

// Names in resolution order with the message for each one that is missing.
const std::array<std::pair<const char*, const char*>, 13> kEntryPoints = {{
    {"capi20_register", "DLL-Funktion CAPI_REGISTER konnte nicht geladen werden."},
    {"capi20_release", "DLL-Funktion CAPI_RELEASE konnte nicht geladen werden."},
    {"capi20_put_message", "DLL-Funktion CAPI_PUT_MESSAGE konnte nicht geladen werden."},
    {"capi20_get_message", "DLL-Funktion CAPI_GET_MESSSAGE konnte nicht geladen werden."},
    {"capi20_waitformessage", "DLL-Funktion CAPI_WAIT_FOR_SIGNAL konnte nicht geladen werden."},
    {"capi20_get_manufacturer", "DLL-Funktion CAPI_GET_MANUFACTURER konnte nicht geladen werden."},
    {"capi20_get_version", "DLL-Funktion CAPI_GET_VERSION konnte nicht geladen werden."},
    {"capi20_get_profile", "DLL-Funktion CAPI_GET_PROFILE konnte nicht geladen werden."},
    {"capi20_isinstalled", "DLL-Funktion CAPI_INSTALLED konnte nicht geladen werden."},
    {"capi20_get_serial_number",
     "DLL-Funktion CAPI_GET_SERIAL_NUMBER konnte nicht geladen werden."},
    {"capi_cmsg_header", "DLL-Funktion capi_cmsg_header konnte nicht geladen werden."},
    {"capi_cmsg2message", "DLL-Funktion capi_cmsg2message konnte nicht geladen werden."},
    {"capi_message2cmsg", "DLL-Funktion capi_message2cmsg konnte nicht geladen werden."},
}};

// For each name, the lookup hides only that name, so the expected message can only come back if
// that name is looked up and paired with its own text. The failing lookup stops the checks at that
// name.
TEST(EntryPointTest, EachMissingNameHasItsMessageAndTheFirstOneIsReported) {
    // Only the address matters: it is non-null, so the lookup counts it as resolved.
    static int anything = 0;  // an address that is never called
    for (const auto& [hidden, message] : kEntryPoints) {
        const std::string hidden_name = hidden;
        const SymbolLookup lookup = [&](void*, const char* name) -> void* {
            return hidden_name == name ? nullptr : &anything;
        };
        EXPECT_EQ(first_unresolved_message(nullptr, lookup), message);
    }
    const SymbolLookup none = [](void*, const char*) -> void* { return nullptr; };
    // With every lookup failing, the first name in resolution order is the one reported.
    EXPECT_EQ(first_unresolved_message(nullptr, none), kEntryPoints[0].second);
    const SymbolLookup all = [](void*, const char*) -> void* { return &anything; };
    // An empty string means every entry point resolved.
    EXPECT_EQ(first_unresolved_message(nullptr, all), "");
}

TEST(CapiLibraryTest, LoadsTheInstalledLibraryAndRefusesOneWithoutAnEntryPoint) {
    CapiLibrary library;
    const LoadResult result = library.load(LibrarySearch::from_process());
    if (result.status == LoadStatus::not_found) {
        GTEST_SKIP() << "libcapi20.so.3 is not installed";
    }
    ASSERT_EQ(result.status, LoadStatus::loaded) << result.message;
    EXPECT_TRUE(library.loaded());
    library.unload();
    EXPECT_FALSE(library.loaded());

    // This lookup passes every name to dlsym except capi20_waitformessage. That makes load fail,
    // and the library must not remain loaded.
    CapiLibrary without_wait([](void* handle, const char* name) -> void* {
        return std::string(name) == "capi20_waitformessage" ? nullptr : ::dlsym(handle, name);
    });
    const LoadResult missing = without_wait.load(LibrarySearch::from_process());
    EXPECT_EQ(missing.status, LoadStatus::entry_point_missing);
    EXPECT_EQ(missing.message, "DLL-Funktion CAPI_WAIT_FOR_SIGNAL konnte nicht geladen werden.");
    EXPECT_FALSE(without_wait.loaded());
}

// Before any load, each call returns kCapiNotInstalled and leaves its output untouched. For
// example, appl_id keeps 77 and message stays empty, while the string getters return "".
TEST(CapiLibraryTest, UnloadedLibraryAnswersNotInstalled) {
    CapiLibrary library;
    std::uint32_t appl_id = 77;
    EXPECT_EQ(library.CAPI_REGISTER(2048, 2, 1, 128, appl_id), kCapiNotInstalled);
    EXPECT_EQ(appl_id, 77U);
    EXPECT_EQ(library.CAPI_INSTALLED(), kCapiNotInstalled);
    std::span<const std::uint8_t> message;
    EXPECT_EQ(library.CAPI_GET_MESSAGE(1, message), kCapiNotInstalled);
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(library.CAPI_WAIT_FOR_SIGNAL(1), kCapiNotInstalled);
    CapiVersion version;
    EXPECT_EQ(library.CAPI_GET_VERSION(version), kCapiNotInstalled);
    CapiProfile profile{};
    EXPECT_EQ(library.CAPI_GET_PROFILE(profile, 0), kCapiNotInstalled);
    EXPECT_EQ(library.CAPI_GET_MANUFACTURER(), "");
    EXPECT_EQ(library.CAPI_GET_SERIAL_NUMBER(), "");
    _cmsg record{};
    EXPECT_EQ(library.capi_cmsg_header(record, 1, 0xFF, 0x80, 0, 1), kCapiNotInstalled);
}

}  // namespace
}  // namespace vorlund::capi
