#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "capi/capi_library.h"
#include "capi/capi_operations.h"
#include "capi/trace_format.h"
#include "lib/controllers.h"
#include "lib/text_source.h"

namespace vorlund::capi {

// The most controllers the monitor shows and traces.
using lib::kMaxControllers;

// The adapter as identified at a CAPI start.
struct AdapterInfo {
    TraceFormat trace_format = TraceFormat::avm;
    // The manufacturer string with the CAPI and driver version appended (at
    // most 99 characters); the status line shows it.
    std::string description;
    int controller_count = 0;  // at most 22
    // B-channels of controllers 1 to 22 (index 0 unused).
    std::array<int, kMaxControllers + 1> b_channels{};
    // B-channels of every controller CAPI reports, also those above 22.
    int total_b_channels = 0;
};

// Why the adapter cannot be used. The caller shows `message` in a box with
// `caption` and the stop icon, unloads the library, opens the help page when
// `open_help` is set, and ends the program with exit code 1.
struct AdapterFailure {
    std::string message;
    std::string caption;
    bool open_help = false;
};

using AdapterResult = std::variant<AdapterInfo, AdapterFailure>;

// Identifies the adapter behind `capi`, given how loading the library went.
AdapterResult identify_adapter(const LoadResult& load, CapiOperations& capi,
                               const lib::TextSource& texts);

// Locates and loads libcapi20, then identifies the adapter. On failure the
// library is unloaded again.
AdapterResult identify_adapter(CapiLibrary& library, const LibrarySearch& search,
                               const lib::TextSource& texts);

}  // namespace vorlund::capi
