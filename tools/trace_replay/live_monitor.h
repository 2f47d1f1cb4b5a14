#pragma once

#include <ostream>

#include "tools/trace_replay/replay_options.h"

namespace vorlund::tools {

// vorlund-trace --capi: the monitor without a window on the live line. It
// starts the CAPI connection (the -o directory is its program directory),
// decodes every frame the adapter traces exactly as the offline mode does
// (same files, same events on `out`), runs the 200 ms timer with its sweep
// every seventh tick, and on SIGINT or SIGTERM stops the connection.
// Returns 0 after the stop (also when the stop ended early on its time
// limits), or 1 when CAPI could not be started; that message goes to `err`.
int run_live_monitor(const ReplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace vorlund::tools
