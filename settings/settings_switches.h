#pragma once

#include <cstdint>

namespace vorlund::settings {

// The monitor's settings as the decoders and the shell read them. Written only
// by the settings load (and by the toolbar's trace check box), on the main
// window's thread. The member initialisers are the values before the first
// load.
struct SettingsSwitches {
    bool sound = true;
    bool popup_incoming = false;
    bool popup_outgoing = false;
    bool layer2 = false;
    bool set_time = true;
    bool log_calls = false;
    bool trace = false;
    // Bit n-1 set: trace controller n (n = 1 to 16). The whole stored number
    // is kept, also bits above the sixteenth.
    std::uint32_t trace_mask = 65535;
    // The controller whose channels drive the tray icon, counted from 0.
    int tray_controller = 0;
};

}  // namespace vorlund::settings
