#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/linesim/capi_wire.h"

namespace vorlund::tools::linesim {

// A scenario is a recorded trace (the trace-file format the monitor writes
// and replays) with a few additions for the simulated adapter:
//
// - column 22 of a frame line may hold 'L': a frame the own adapter sent
//   (played with trace type 8); '>' plays as type 4, '<' and a blank as 2;
// - a line starting with '#' is a comment;
// - a line starting with '!' injects an indication right after the frame
//   before it (numbers are decimal, or hexadecimal after "0x"; hex bytes are
//   two hex digits each, separated by blanks; digits "-" means none):
//     !CONNECT_IND <plci> [<cip> [<called digits> [<calling digits>]]]
//     !DISCONNECT_IND <plci> [<reason>]
//     !INFO_IND <controller or plci> <info number> [<element hex bytes>...]
//     !DATA_B3_IND <ncci> <datahandle> [<data hex bytes>...]
//     !MANUFACTURER_IND <controller> <manuid> [<manudata hex bytes>...]
//       (full form, Class 0, Function 1; the ManuID as its 32-bit value,
//       e.g. 0x214D5641 for "AVM!": for a manufacturer the monitor does not know)
//     !WAIT <milliseconds>
//     !RAW <hex bytes>...
//       (exactly these bytes, no frame header added, in one send call: for
//       broken frames; never chopped)
//     !CLOSE
//       (closes the application's connection; the playback goes on from the
//       next line once an application has registered again and switched the
//       trace on)
//   !RAW and !CLOSE go to every application that has switched the trace on
//   for any controller.
//   A PLCI is controller + 256 * PLCI number, an NCCI a PLCI + 65536 * NCCI
//   number; numbers 0 are refused, so is a controller the adapter lacks.
//
// Frames keep their recorded time gaps; every event of the scenario, frame
// or indication, waits until an application has switched the trace on for
// its controller.
struct ScenarioEvent {
    enum class Kind {
        kFrame,
        kConnectInd,
        kDisconnectInd,
        kInfoInd,
        kDataB3Ind,
        kManufacturerInd,
        kWait,
        kRaw,
        kClose
    };
    Kind kind = Kind::kFrame;
    // The scenario line the event comes from (counted from 1).
    int line = 0;
    // The recorded gap before a frame, or the wait of !WAIT, in milliseconds
    // (before --speed scales it); 0 for the indications.
    std::int64_t delay_ms = 0;
    // The frame's controller, or the PLCI/NCCI/controller of an indication.
    std::uint32_t address = 0;
    TraceType trace_type = TraceType::kFromTerminal;
    // The frame, the info element, the B3 data or the raw bytes.
    Bytes bytes;
    std::uint16_t cip = 0;
    std::string called;
    std::string calling;
    // The reason, the info number or the DataHandle.
    std::uint16_t value = 0;
    // The ManuID of !MANUFACTURER_IND.
    std::uint32_t manu_id = 0;

    // The controller whose trace the event waits for; 0 for !WAIT, !RAW and
    // !CLOSE.
    int controller() const;
};

struct Scenario {
    std::vector<ScenarioEvent> events;
};

// A scenario, or the line that cannot be used and why.
struct ParsedScenario {
    std::optional<Scenario> scenario;
    int error_line = 0;
    std::string error;
};

// Reads a scenario for an adapter with `controllers` controllers.
ParsedScenario parse_scenario(std::string_view text, int controllers);

}  // namespace vorlund::tools::linesim
