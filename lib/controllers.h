#pragma once

namespace vorlund::lib {

// The most controllers the monitor shows and traces: CAPI may report more,
// but only controllers 1..22 get lines, calls and trace files.
inline constexpr int kMaxControllers = 22;

}  // namespace vorlund::lib
