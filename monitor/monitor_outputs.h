#pragma once

#include "decode/channel_list.h"
#include "decode/decoder_hooks.h"
#include "decode/dialer_watch.h"

namespace vorlund::monitor {

// The two-channel tray icon. Told after every full redraw of a controller's
// channel lines which calls its first two channels show (-1: none); the
// icon draws only the controller it is configured for.
class TrayView {
  public:
    virtual ~TrayView() = default;
    // `controller_index` counts from 0.
    virtual void update_tray(int controller_index, int first_slot, int second_slot) = 0;
};

// Told after a controller's channel lines were redrawn in full, so that a
// display without a window (the tool's `line` events) can report them.
class ChannelObserver {
  public:
    virtual ~ChannelObserver() = default;
    virtual void channels_redrawn(int controller) = 0;
};

// Everything the monitor shows or plays, as the program running it provides
// it: the window with Qt, vorlund-trace as events on standard output. Each
// belongs to the caller and must outlive the monitor; the optional ones may
// be null.
struct MonitorOutputs {
    decode::SoundPlayer& sounds;
    decode::StatusLine& status_line;
    decode::ChannelList& channel_list;
    decode::AlarmListener* alarms = nullptr;
    TrayView* tray = nullptr;
    ChannelObserver* channels = nullptr;
};

}  // namespace vorlund::monitor
