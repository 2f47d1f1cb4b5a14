/*
 * Tests the process helpers: split_command_line's shell-like splitting, SystemLauncher::start
 * running a program detached, find_program's PATH look-up, and associated_program finding a file's
 * default program through xdg-mime and desktop entry files. Each test works inside a
 * testing::PrivateMachine root. ScopedEnvironment overrides PATH and the XDG variables so they
 * point only at files the test wrote. The DesktopAssociation fixture builds such a private desktop
 * in its constructor. Its tests rewrite a shell script named xdg-mime to give chosen answers to
 * the filetype and default queries.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::platform {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
  public:
    // The old value is copied before it is overwritten, so the destructor can tell a variable that
    // was unset, and must be unset again, from one that must be set back.
    ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        // The final 1 makes setenv replace an existing value instead of keeping it.
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            // Restores from the copy held in old_ rather than from getenv's pointer, because
            // setenv may invalidate that pointer.
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    // Copying is forbidden because each copy would restore the variable again when destroyed.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    // Only the caller's pointer is kept, so the name must outlive this object; every caller here
    // passes a string literal.
    const char* name_;
    std::optional<std::string> old_;
};

// Adds read, write and execute for the owner to the bits the written file already has, so the
// script can be run as a program.
void make_executable(const fs::path& path) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// Waits (bounded) for a file that a started program writes.
bool appears(const fs::path& path) {
    // 1000 checks, 10 ms apart, give the started program about ten seconds to write the file
    // before the test fails.
    for (int i = 0; i < 1000; ++i) {
        if (fs::exists(path)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Quotes group words and are removed, and a backslash escapes outside single quotes. A backslash
// before a newline joins the two lines, while $, backticks, ~ and globs stay literal. A lone
// trailing backslash is kept, and an unterminated quote runs to the end of the line instead of
// failing.
TEST(SplitCommandLine, SplitsLikeAShellWithoutExpanding) {
    const struct {
        std::string line;
        Words words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a\tb\nc  ", {"prog", "a", "b", "c"}},
        {R"(prog "two words" 'single quoted')", {"prog", "two words", "single quoted"}},
        {R"(a"b c"d)", {"ab cd"}},
        {R"("" '')", {"", ""}},
        {R"(a\ b \"q\" \\)", {"a b", "\"q\"", "\\"}},
        {R"('no \escape "here"')", {"no \\escape \"here\""}},
        {R"("\"x\" \$HOME \n")", {"\"x\" $HOME \\n"}},
        {"$HOME `id` ~ *.txt", {"$HOME", "`id`", "~", "*.txt"}},
        {"a\\\nb", {"ab"}},
        {"a \\\n b", {"a", "b"}},
        {"trailing\\", {"trailing\\"}},
        {R"(open "unterminated quote)", {"open", "unterminated quote"}},
    };
    for (const auto& c : cases) {
        // Streaming the line into the failure message names the case that broke.
        EXPECT_EQ(split_command_line(c.line), c.words) << c.line;
    }
}

TEST(SystemLauncher, StartsADetachedProgramAndLeavesNoChild) {
    testing::PrivateMachine pm;
    const fs::path marker = pm.root() / "marker";
    SystemLauncher launcher;

    // With sh -c, the first word after the script becomes $0, so the script writes to the marker
    // path and its appearance proves the program ran.
    ASSERT_TRUE(launcher.start({"/bin/sh", "-c", "echo started > \"$0\"", marker.string()}));
    EXPECT_TRUE(appears(marker));
    // The program was handed to init: nothing of ours is left to reap.
    int status = 0;
    // With -1 and WNOHANG, waitpid fails with ECHILD only when the test process has no child at
    // all; a running or unreaped child would give 0 or a pid instead.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(SystemLauncher, FindsBareNamesOnThePath) {
    testing::PrivateMachine pm;
    const fs::path bin = pm.dir("bin");
    const fs::path marker = pm.root() / "marker";
    pm.write(bin / "write-marker", "#!/bin/sh\necho started > \"$1\"\n");
    make_executable(bin / "write-marker");
    // The private bin comes first so the bare name resolves there; the scope puts the real PATH
    // back when the test ends.
    ScopedEnvironment path("PATH", bin.string() + ":/usr/bin:/bin");

    // find_program returns the full path found on PATH; start is then given only the bare name and
    // must resolve it the same way.
    ASSERT_EQ(find_program("write-marker"), bin / "write-marker");
    ASSERT_TRUE(SystemLauncher().start({"write-marker", marker.string()}));
    EXPECT_TRUE(appears(marker));
}

TEST(SystemLauncher, RefusesWhatIsNoProgram) {
    testing::PrivateMachine pm;
    // A text file that merely carries an executable bit (as on a FAT stick)
    // is no program: it must not be run through the shell.
    const fs::path text = pm.root() / "TRACE.TXT";
    pm.write(text, "touch ran\n");
    make_executable(text);
    pm.write(pm.root() / "plain", "#!/bin/sh\n");

    SystemLauncher launcher;
    // Rejected in turn: an empty argument list, an empty program name, a path that does not exist,
    // a name found in no PATH directory, a script without the execute bit, and the executable text
    // file.
    EXPECT_FALSE(launcher.start({}));
    EXPECT_FALSE(launcher.start({""}));
    EXPECT_FALSE(launcher.start({(pm.root() / "missing").string()}));
    EXPECT_FALSE(launcher.start({"vorlund-no-such-program-anywhere"}));
    EXPECT_FALSE(launcher.start({(pm.root() / "plain").string()}));
    EXPECT_FALSE(launcher.start({text.string()}));
    // A directory carries search permission, which is an execute bit, yet it must not count as a
    // program.
    EXPECT_FALSE(find_program(pm.root().string()));
}

// A private desktop: a stand-in xdg-mime on PATH and applications folders in
// the private root, so the look-up never sees the real user's associations.
class DesktopAssociation : public ::testing::Test {
  protected:
    // Members are built in declaration order, so pm_ exists before its directories are made, and
    // the ScopedEnvironment members restore their variables in reverse order on destruction.
    // XDG_DATA_DIRS starts with a directory that is never created, so the look-up must skip a
    // missing entry and go on to data_dir_.
    DesktopAssociation()
        : bin_(pm_.dir("bin")),
          data_home_(pm_.dir("data-home")),
          data_dir_(pm_.dir("data-dir")),
          path_("PATH", bin_.string() + ":/usr/bin:/bin"),
          xdg_data_home_("XDG_DATA_HOME", data_home_.string()),
          xdg_data_dirs_("XDG_DATA_DIRS",
                         (pm_.root() / "nowhere").string() + ":" + data_dir_.string()) {
        // file_ must exist for any look-up to succeed; GivesNothingWhenAStepFails shows a missing
        // file yields nothing.
        pm_.write(file_, "call log\r\n");
    }

    // Writes a sh script that switches on its second argument. 'filetype' runs filetype_answer,
    // 'default' runs default_answer, each pasted in as a shell command, and anything else exits 1.
    // Calling this again replaces the script, so a test can change the answers partway through.
    void fake_xdg_mime(const std::string& filetype_answer, const std::string& default_answer) {
        pm_.write(bin_ / "xdg-mime",
                  "#!/bin/sh\ncase \"$2\" in\n"
                  "filetype) " +
                      filetype_answer +
                      " ;;\n"
                      "default) " +
                      default_answer +
                      " ;;\n"
                      "*) exit 1 ;;\nesac\n");
        make_executable(bin_ / "xdg-mime");
    }

    testing::PrivateMachine pm_;
    fs::path bin_;
    fs::path data_home_;
    fs::path data_dir_;
    ScopedEnvironment path_;
    ScopedEnvironment xdg_data_home_;
    ScopedEnvironment xdg_data_dirs_;
    fs::path file_ = pm_.root() / "VORLUND.TXT";
};

TEST_F(DesktopAssociation, ReadsTheProgramFromTheDesktopFile) {
    // The default answer lists two desktop files separated by ';'. Only the first is written
    // below, and the look-up must use it.
    fake_xdg_mime("echo text/plain", "echo 'vorlund-viewer.desktop;other.desktop'");
    // Parsing rules shown: blanks around '=', a quoted path with a space, and \s decoding to a
    // space that then splits a word. %i and %U are dropped, %% becomes %, an Exec in a later group
    // is ignored, and CR LF line ends are accepted.
    pm_.write(data_dir_ / "applications" / "vorlund-viewer.desktop",
              "[Desktop Entry]\r\n"
              "Name=Viewer\r\n"
              "Exec = \"/opt/my viewer/view\" --title=Log\\sfile --icon%i %U 100%%\r\n"
              "[Desktop Action New]\r\n"
              "Exec=wrong\r\n");

    const auto program = SystemLauncher().associated_program(file_);
    ASSERT_TRUE(program);
    EXPECT_EQ(*program, (Words{"/opt/my viewer/view", "--title=Log", "file", "--icon", "100%"}));

    // The user's own desktop file comes first.
    pm_.write(data_home_ / "applications" / "vorlund-viewer.desktop",
              "[Desktop Entry]\nExec=mine %f\n");
    // %f is dropped, leaving the bare program name; the file in data_home_ is preferred over the
    // one in the data dirs.
    EXPECT_EQ(SystemLauncher().associated_program(file_), (Words{"mine"}));
}

TEST_F(DesktopAssociation, GivesNothingWhenAStepFails) {
    // A missing file is not even asked about.
    fake_xdg_mime("echo text/plain", "echo viewer.desktop");
    pm_.write(data_dir_ / "applications" / "viewer.desktop", "[Desktop Entry]\nExec=view\n");
    EXPECT_FALSE(SystemLauncher().associated_program(pm_.root() / "missing.txt"));
    // The same answers work for an existing file, so the refusal just above came from the file
    // being missing.
    EXPECT_TRUE(SystemLauncher().associated_program(file_));

    // Each answer below breaks one step: xdg-mime exits non-zero, the default is empty, the
    // default name climbs out of the applications folder, no data directory holds the desktop
    // file, or the desktop file has no Exec key.
    fake_xdg_mime("exit 2", "echo viewer.desktop");
    EXPECT_FALSE(SystemLauncher().associated_program(file_));
    fake_xdg_mime("echo text/plain", "echo");
    EXPECT_FALSE(SystemLauncher().associated_program(file_));
    fake_xdg_mime("echo text/plain", "echo ../../viewer.desktop");
    EXPECT_FALSE(SystemLauncher().associated_program(file_));
    fake_xdg_mime("echo text/plain", "echo unknown.desktop");
    EXPECT_FALSE(SystemLauncher().associated_program(file_));
    pm_.write(data_dir_ / "applications" / "no-exec.desktop", "[Desktop Entry]\nName=x\n");
    fake_xdg_mime("echo text/plain", "echo no-exec.desktop");
    EXPECT_FALSE(SystemLauncher().associated_program(file_));

    fs::remove(bin_ / "xdg-mime");
    // With the script removed and PATH holding only the private bin, no xdg-mime can be found at
    // all; that must give nothing as well.
    ScopedEnvironment no_desktop_tools("PATH", bin_.string());
    EXPECT_FALSE(SystemLauncher().associated_program(file_));
}

TEST_F(DesktopAssociation, AHangingHelperIsCutOff) {
    // The filetype query would sleep 30 s, far beyond the 200 ms limit passed to the constructor,
    // so the look-up must stop waiting and give nothing.
    fake_xdg_mime("/bin/sleep 30", "echo viewer.desktop");
    EXPECT_FALSE(SystemLauncher(std::chrono::milliseconds(200)).associated_program(file_));
    int status = 0;
    // The cut-off helper must leave no child of the test process behind, whether running or
    // unreaped.
    EXPECT_EQ(waitpid(-1, &status, WNOHANG), -1);
}

TEST(SystemLauncherWithXdgMime, AsksTheInstalledXdgMime) {
    // Runs only where xdg-mime is installed. Every XDG variable below points into the private root
    // so the user's real settings cannot change the answer.
    if (!find_program("xdg-mime")) {
        GTEST_SKIP() << "xdg-mime is not installed";
    }
    testing::PrivateMachine pm;
    const fs::path config = pm.dir("config");
    const fs::path data = pm.dir("data");
    ScopedEnvironment config_home("XDG_CONFIG_HOME", config.string());
    ScopedEnvironment config_dirs("XDG_CONFIG_DIRS", config.string());
    ScopedEnvironment data_home("XDG_DATA_HOME", data.string());
    ScopedEnvironment data_dirs("XDG_DATA_DIRS", data.string());
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "X-Vorlund-Test");
    const fs::path file = pm.root() / "notes.txt";
    pm.write(file, "plain text\n");
    // The type depends on the tools installed (file or mimetype).
    pm.write(config / "mimeapps.list",
             "[Default Applications]\ntext/plain=vorlund-test-viewer.desktop\n"
             "application/octet-stream=vorlund-test-viewer.desktop\n");
    // xdg-mime only names applications whose program exists.
    const fs::path viewer = pm.dir("bin") / "vorlund-test-viewer";
    pm.write(viewer, "#!/bin/sh\n");
    make_executable(viewer);
    // Exec names the viewer by its full path followed by %F, so the expected result is that path
    // alone.
    pm.write(data / "applications" / "vorlund-test-viewer.desktop",
             "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + viewer.string() + " %F\n");

    const auto program = SystemLauncher().associated_program(file);
    ASSERT_TRUE(program);
    EXPECT_EQ(*program, Words{viewer.string()});
}

}  // namespace
}  // namespace vorlund::platform
