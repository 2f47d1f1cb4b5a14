#include "lib/lib_execute.h"

#include <array>
#include <filesystem>
#include <vector>

#include "lib/lib_helpers.h"
#include "platform/file_lookup.h"

namespace vorlund::lib {
namespace {

// The browsers that are given a file:/// URL rather than a plain path.
constexpr std::array<std::string_view, 3> kUrlBrowsers = {"mozilla", "firefox", "chrome"};

std::string join_words(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) {
        if (!text.empty()) {
            text += ' ';
        }
        text += word;
    }
    return text;
}

void show_stop_box(platform::Machine& machine, std::string_view text, std::string_view caption) {
    machine.notifier.message_box(text, caption, platform::BoxIcon::Stop, platform::BoxButtons::Ok);
}

}  // namespace

bool start_command_line(platform::Launcher& launcher, std::string_view command) {
    const std::string whole(command);
    // A path with blanks in it is still one program.
    if (whole.find('/') != std::string::npos && platform::find_program(whole)) {
        return launcher.start({whole});
    }
    const auto argv = platform::split_command_line(whole);
    if (argv.empty() || !platform::find_program(argv.front())) {
        return false;
    }
    return launcher.start(argv);
}

bool LIB_ExecuteFile(platform::Machine& machine, std::string_view file,
                     std::optional<std::string_view> text_no_program,
                     std::optional<std::string_view> text_not_found) {
    if (start_command_line(machine.launcher, file)) {
        return true;
    }
    const auto found = platform::find_file_nocase(std::string(file));
    if (!found) {
        if (text_not_found) {
            show_stop_box(machine, *text_not_found, file);
        }
        return false;
    }
    // Opening the file and running "program file" are one and the same start
    // here: the associated command with the file as its last argument.
    if (auto program = machine.launcher.associated_program(*found)) {
        program->push_back(found->string());
        return machine.launcher.start(*program);
    }
    if (text_no_program) {
        show_stop_box(machine, *text_no_program, file);
    } else {
        start_command_line(machine.launcher, file);
    }
    return false;
}

std::string help_target(std::string_view browser, std::string_view directory, std::string_view file,
                        std::optional<std::string_view> anchor) {
    std::string target;
    for (const auto name : kUrlBrowsers) {
        if (browser.find(name) != std::string_view::npos) {
            // An absolute directory brings its own leading slash.
            target = directory.starts_with('/') ? "file://" : "file:///";
            break;
        }
    }
    target += directory;
    if (!directory.empty() && !directory.ends_with('/')) {
        target += '/';
    }
    target += file;
    if (anchor && !anchor->empty()) {
        target += '#';
        target += *anchor;
    }
    return target;
}

std::string help_command_line(std::string_view browser, std::string_view directory,
                              std::string_view file, std::optional<std::string_view> anchor) {
    std::string line(browser);
    line += " \"";
    line += help_target(browser, directory, file, anchor);
    line += '"';
    return line;
}

bool LIB_HelpOpen(const LibContext& context, std::string_view directory, std::string_view file,
                  std::optional<std::string_view> anchor, std::string_view caption_no_browser,
                  std::string_view caption_missing) {
    platform::Machine& machine = context.machine;
    const std::string name = context.texts.help_file(file);
    const auto found = platform::find_file_nocase(join_path(directory, name));
    std::optional<std::vector<std::string>> browser;
    if (found) {
        browser = machine.launcher.associated_program(*found);
    }
    if (!browser || browser->empty()) {
        if (found) {
            show_stop_box(machine, name, caption_no_browser);
        } else {
            show_stop_box(machine, std::string(directory) + name, caption_missing);
        }
        return false;
    }

    // The browser does not share our idea of the current directory in a URL:
    // give it the whole path, as found on disk.
    std::error_code ec;
    std::filesystem::path page = std::filesystem::absolute(*found, ec);
    if (ec) {
        page = *found;
    }
    // The words of the command line go to the browser as they are, so blanks
    // or quotes in the directory cannot split the address.
    std::vector<std::string> argv = *browser;
    argv.push_back(help_target(join_words(*browser), page.parent_path().string(),
                               page.filename().string(), anchor));
    return machine.launcher.start(argv);
}

}  // namespace vorlund::lib
