#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace vorlund::tools::linesim {

// The whole of vorlund-linesim: the arguments after the program name in.
// Prints "listening on 127.0.0.1:PORT" as the first line on `out`, then serves
// until SIGINT or SIGTERM (exit status 0). Bad options, a port in use, a
// scenario that is missing or has a malformed line, or a record file that
// cannot be written: one line on `err`, exit status 2.
int run_linesim(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace vorlund::tools::linesim
