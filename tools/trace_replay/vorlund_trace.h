#pragma once

#include <ostream>
#include <span>
#include <string_view>

namespace vorlund::tools {

// The whole of vorlund-trace: the arguments after the program name in, the
// events on `out`, a one-line message on `err` when the options or the input
// cannot be used. The exit status: 0 when the input was decoded, 2 for bad
// options or input (nothing is written then), 1 when the events could not be
// written out. With --capi the live monitor runs instead (see
// run_live_monitor): 0 after its stop, 1 when CAPI could not be started.
int run_vorlund_trace(std::span<const std::string_view> args, std::ostream& out, std::ostream& err);

}  // namespace vorlund::tools
