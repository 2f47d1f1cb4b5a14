/*
 * Tests the functions that start a program, open a file with its associated program and show the
 * help page, on a PrivateMachine whose launcher and notifier only record calls. The launcher lists
 * started command lines in started and the files whose association it was asked for in asked;
 * association and start_succeeds set how it answers. The notifier keeps each message box as text,
 * caption and icon. help_command_line is checked on its own, as a function of browser, directory,
 * page and anchor.
 */
#include "lib/lib_execute.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/private_machine.h"

namespace vorlund::lib {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;

// Message texts handed to the functions; the tests check that they are shown unchanged.
constexpr std::string_view kNoProgram = "Es wurde keine passende Applikation gefunden.";
constexpr std::string_view kNotFound = "Die angegebene Datei wurde nicht gefunden.";
constexpr std::string_view kNoBrowser = "Kein HTML-Browser gefunden.";
constexpr std::string_view kHelpMissing = "Hilfedatei wurde nicht gefunden.";

class LibExecute : public ::testing::Test {
  protected:
    std::string file(std::string_view name, std::string_view content = "text\r\n",
                     bool executable = false) {
        const fs::path path = pm_.root() / "files" / std::string(name);
        pm_.write(path, content);
        if (executable) {
            // owner_all adds the owner's read, write and execute bits, which the tests below rely
            // on to have a file started directly.
            fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
        }
        return path.string();
    }

    testing::PrivateMachine pm_;
    // Bound to members of pm_, which is declared first and so is built before these references.
    platform::RecordingLauncher& launcher_ = pm_.launcher;
    platform::RecordingNotifier& notifier_ = pm_.notifier;
};

TEST_F(LibExecute, StartsAProgramOrACommandLine) {
    const std::string program = file("call action", "#!/bin/sh\n", true);
    // A path with a space that names an existing program is started as one word, not split.
    EXPECT_TRUE(LIB_ExecuteFile(pm_.machine(), program, kNoProgram, kNotFound));

    const std::string script = file("notify", "#!/bin/sh\n", true);
    // With arguments after the program, the line is split into words, and a single-quoted group
    // becomes one argument without its quotes.
    EXPECT_TRUE(LIB_ExecuteFile(pm_.machine(), script + " 0301234 'Max Muster'", std::nullopt,
                                std::nullopt));
    EXPECT_EQ(launcher_.started,
              (std::vector<Words>{{program}, {script, "0301234", "Max Muster"}}));
    // A program is started directly: no association is looked up and no box is shown.
    EXPECT_TRUE(launcher_.asked.empty());
    EXPECT_TRUE(notifier_.boxes.empty());
}

TEST_F(LibExecute, MissingFileShowsTheNotFoundText) {
    const std::string missing = (pm_.root() / "files" / "VORLUND.TXT").string();
    EXPECT_FALSE(LIB_ExecuteFile(pm_.machine(), missing, kNoProgram, kNotFound));
    ASSERT_EQ(notifier_.boxes.size(), 1u);
    // A missing file shows the not-found text, with the path as caption.
    EXPECT_EQ(notifier_.boxes[0].text, kNotFound);
    EXPECT_EQ(notifier_.boxes[0].caption, missing);
    EXPECT_EQ(notifier_.boxes[0].icon, platform::BoxIcon::Stop);

    // A directory is no file to open; without a text nothing is shown.
    EXPECT_FALSE(LIB_ExecuteFile(pm_.machine(), pm_.root().string(), std::nullopt, std::nullopt));
    EXPECT_FALSE(LIB_ExecuteFile(pm_.machine(), "", std::nullopt, std::nullopt));
    EXPECT_EQ(notifier_.boxes.size(), 1u);
    EXPECT_TRUE(launcher_.started.empty());
    EXPECT_TRUE(launcher_.asked.empty());
}

TEST_F(LibExecute, OpensAFileWithItsAssociatedProgram) {
    const std::string log = file("vorlund.txt");
    const std::string asked_as = (pm_.root() / "files" / "VORLUND.TXT").string();
    launcher_.association = Words{"viewer", "--new-window"};

    EXPECT_TRUE(LIB_ExecuteFile(pm_.machine(), asked_as, kNoProgram, kNotFound));
    // Found whatever the case of its name.
    EXPECT_EQ(launcher_.asked, std::vector<fs::path>{log});
    // The association's words come first, and the on-disk path is appended as the last argument.
    EXPECT_EQ(launcher_.started, (std::vector<Words>{{"viewer", "--new-window", log}}));

    launcher_.start_succeeds = false;
    // A failed start returns false but shows no box.
    EXPECT_FALSE(LIB_ExecuteFile(pm_.machine(), log, kNoProgram, kNotFound));
    EXPECT_TRUE(notifier_.boxes.empty());
}

TEST_F(LibExecute, FileWithoutProgramShowsTheNoProgramText) {
    const std::string trace = file("TRACE 1.TXT");
    // With no association on the launcher, the no-program text is shown, captioned with the path.
    EXPECT_FALSE(LIB_ExecuteFile(pm_.machine(), trace, kNoProgram, kNotFound));
    ASSERT_EQ(notifier_.boxes.size(), 1u);
    EXPECT_EQ(notifier_.boxes[0].text, kNoProgram);
    EXPECT_EQ(notifier_.boxes[0].caption, trace);
    EXPECT_EQ(notifier_.boxes[0].icon, platform::BoxIcon::Stop);

    EXPECT_FALSE(LIB_ExecuteFile(pm_.machine(), trace, std::nullopt, std::nullopt));
    EXPECT_EQ(notifier_.boxes.size(), 1u);
    EXPECT_TRUE(launcher_.started.empty());
}

TEST(HelpCommandLine, BuildsTheBrowsersCommandLine) {
    const struct {
        std::string_view browser;
        std::string_view directory;
        std::optional<std::string_view> anchor;
        std::string_view line;
    } cases[] = {
        {"/usr/bin/firefox", "/opt/vorlund/help/", std::nullopt,
         R"(/usr/bin/firefox "file:///opt/vorlund/help/VORLUND.HTM")"},
        {"/usr/lib/mozilla/seamonkey", "/opt/help", "config",
         R"(/usr/lib/mozilla/seamonkey "file:///opt/help/VORLUND.HTM#config")"},
        {"google-chrome", "help/", "", R"(google-chrome "file:///help/VORLUND.HTM")"},
        {"/usr/bin/epiphany", "/opt/vorlund/help", std::nullopt,
         R"(/usr/bin/epiphany "/opt/vorlund/help/VORLUND.HTM")"},
        {"/usr/bin/epiphany", "/opt/help/", "Konfiguration",
         R"(/usr/bin/epiphany "/opt/help/VORLUND.HTM#Konfiguration")"},
        {"lynx", "", std::nullopt, R"(lynx "VORLUND.HTM")"},
    };
    for (const auto& c : cases) {
        // The table expects a file: URL for the first three browsers and a bare path for the
        // others, each in double quotes after the browser. A missing separator is added, a
        // relative directory still gets three slashes, an empty anchor adds no '#', and an empty
        // directory leaves the bare page name.
        EXPECT_EQ(help_command_line(c.browser, c.directory, "VORLUND.HTM", c.anchor), c.line)
            << c.browser;
    }
}

// A language file that renames the help page, as the English one does.
class EnglishHelp final : public TextSource {
  public:
    std::string text(int, int, std::string_view german) const override {
        return std::string(german);
    }
    bool active() const override { return true; }
    // Whatever page is asked for, this source names its own, so the lower-case file on disk below
    // must be found despite the case.
    std::string help_file(std::string_view) const override { return "VORLUNDE.HTM"; }
};

TEST_F(LibExecute, HelpOpensTheLanguagesPageInTheBrowser) {
    const EnglishHelp texts;
    const LibContext context{pm_.machine(), texts};
    const fs::path help = pm_.dir("help");
    pm_.write(help / "vorlunde.htm", "<html>");
    launcher_.association = Words{"firefox-esr", "--new-tab"};

    EXPECT_TRUE(LIB_HelpOpen(context, help.string() + "/", "VORLUND.HTM", "Alarm", kNoBrowser,
                             kHelpMissing));
    // The page is found despite its case, and the association is asked for its on-disk path.
    EXPECT_EQ(launcher_.asked, std::vector<fs::path>{help / "vorlunde.htm"});
    ASSERT_EQ(launcher_.started.size(), 1u);
    // The browser gets a file: URL with the anchor after '#', and the directory's trailing '/' is
    // not doubled.
    EXPECT_EQ(launcher_.started[0],
              (Words{"firefox-esr", "--new-tab",
                     "file://" + (help / "vorlunde.htm").string() + "#Alarm"}));

    launcher_.start_succeeds = false;
    // A directory without a trailing '/' works too; a failed start returns false without a box.
    EXPECT_FALSE(LIB_HelpOpen(context, help.string(), "VORLUND.HTM", std::nullopt, kNoBrowser,
                              kHelpMissing));
    EXPECT_TRUE(notifier_.boxes.empty());
}

TEST_F(LibExecute, HelpWithoutBrowserOrPageShowsWhatIsMissing) {
    const GermanTexts texts;
    const LibContext context{pm_.machine(), texts};
    const std::string help = pm_.dir("help").string() + "/";

    // No page: not even the browser is asked.
    EXPECT_FALSE(
        LIB_HelpOpen(context, help, "VORLUND.HTM", std::nullopt, kNoBrowser, kHelpMissing));
    // Without the page, the launcher is never consulted.
    EXPECT_TRUE(launcher_.asked.empty());
    ASSERT_EQ(notifier_.boxes.size(), 1u);
    // Text and caption are the other way round from LIB_ExecuteFile: the missing path is the text
    // and the given text is the caption.
    EXPECT_EQ(notifier_.boxes[0].text, help + "VORLUND.HTM");
    EXPECT_EQ(notifier_.boxes[0].caption, kHelpMissing);
    EXPECT_EQ(notifier_.boxes[0].icon, platform::BoxIcon::Stop);

    // The page, but no browser.
    pm_.write(help + "VORLUND.HTM", "<html>");
    EXPECT_FALSE(
        LIB_HelpOpen(context, help, "VORLUND.HTM", std::nullopt, kNoBrowser, kHelpMissing));
    ASSERT_EQ(notifier_.boxes.size(), 2u);
    // With the page but no association, the box names the page and is captioned with the
    // no-browser text.
    EXPECT_EQ(notifier_.boxes[1].text, "VORLUND.HTM");
    EXPECT_EQ(notifier_.boxes[1].caption, kNoBrowser);
    EXPECT_TRUE(launcher_.started.empty());
}

}  // namespace
}  // namespace vorlund::lib
