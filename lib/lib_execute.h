#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/lib_registry.h"
#include "platform/machine.h"

namespace vorlund::lib {

// Starts a command line as a program: the whole text when it names an
// executable file, else its first word (searched on PATH when it has no
// slash) with the other words as arguments. False, starting nothing, when
// that names no executable file or the start fails.
bool start_command_line(platform::Launcher& launcher, std::string_view command);

// Opens a file or starts a program: a command line naming a program is
// started; an existing file is opened with the program the desktop associates
// with it. A missing file shows text_not_found, a file without such a program
// text_no_program (each with the file as caption and the stop icon, when
// given); both return false.
bool LIB_ExecuteFile(platform::Machine& machine, std::string_view file,
                     std::optional<std::string_view> text_no_program,
                     std::optional<std::string_view> text_not_found);

// The address handed to the browser for a help page: directory, a '/' when it
// does not end with one, the file and "#anchor" when an anchor is given. The
// browsers that want a URL ("mozilla", "firefox" or "chrome" in the browser's
// command) get it as a file:/// URL.
std::string help_target(std::string_view browser, std::string_view directory, std::string_view file,
                        std::optional<std::string_view> anchor);

// The browser's command line for a help page: the browser, then the target
// in double quotes.
std::string help_command_line(std::string_view browser, std::string_view directory,
                              std::string_view file, std::optional<std::string_view> anchor);

// Shows the help page directory/file (the language's help file) in the
// desktop's program for it. Without such a program: a box with the file name
// and caption_no_browser when the file exists, else with directory + file and
// caption_missing; false.
bool LIB_HelpOpen(const LibContext& context, std::string_view directory, std::string_view file,
                  std::optional<std::string_view> anchor, std::string_view caption_no_browser,
                  std::string_view caption_missing);

}  // namespace vorlund::lib
