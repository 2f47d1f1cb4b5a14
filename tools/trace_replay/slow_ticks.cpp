/*
 * Skips every slow-tick point up to time t at once: for t = first + 300, next_ becomes 3, so
 * next() is first + 420.
 */
#include "tools/trace_replay/slow_ticks.h"

namespace vorlund::tools {

void SlowTicks::pass(std::int64_t t) {
    if (t < next()) {
        return;
    }
    next_ = (t - first_) / kInterval + 1;
}

}  // namespace vorlund::tools
