#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capi/adapter.h"
#include "capi/capi_library.h"
#include "capi/capi_messages.h"
#include "capi/capi_operations.h"
#include "capi/receive_thread.h"
#include "lib/text_source.h"
#include "platform/machine.h"

namespace vorlund::capi {

// Loading and unloading the library the CAPI operations come from.
class CapiLoader {
  public:
    virtual ~CapiLoader() = default;
    // Locates and loads the library (a loaded one is loaded anew).
    virtual LoadResult load() = 0;
    virtual void unload() = 0;
    virtual bool loaded() const = 0;
};

// libcapi20, searched for the way the running process's dynamic linker would.
class LibraryLoader final : public CapiLoader {
  public:
    explicit LibraryLoader(CapiLibrary& library) : library_(library) {}

    LoadResult load() override { return library_.load(LibrarySearch::from_process()); }
    void unload() override { library_.unload(); }
    bool loaded() const override { return library_.loaded(); }

  private:
    CapiLibrary& library_;
};

// Where the connection meets the rest of the monitor: the line's decoding,
// its channel lines and the status line. Everything here is called on the
// main thread.
class ConnectionHooks {
  public:
    virtual ~ConnectionHooks() = default;
    // The adapter of a start, its controller count already replaced by the
    // replay mode's 4 when STEP.TXT is there. Its description becomes the
    // status text (unless an alarm holds the status line) and the text the
    // status line returns to.
    virtual void adapter_identified(const AdapterInfo& adapter) = 0;
    // What became of the connection itself (lost, back), for the status line.
    virtual void connection_note(std::string_view text) = 0;
    // Forgets the controller's calls.
    virtual void reset_controller(int controller) = 0;
    // The link counts as active from this seconds value on.
    virtual void set_last_link_activity(std::uint32_t seconds) = 0;
    // One D-channel frame into the frame intake, after setting the line's
    // trace mark and local-frame flag from `marks` when given. True when the
    // controller's channel lines must be refreshed.
    virtual bool decode_frame(int controller, std::span<const std::uint8_t> frame,
                              const std::optional<TraceMarks>& marks) = 0;
    // Redraws the controller's channel lines (and, unless `status_only`, the
    // tray icon).
    virtual void refresh_channels(int controller, bool status_only) = 0;
    // After every manufacturer indication: brings the window up and shows
    // the alarm text while the dialer alarm is active; nothing otherwise.
    virtual void show_alarm() = 0;
};

// The outcome of a start. A failed start shows `message` in a box with
// `caption` and the stop icon (and opens the help page when `open_help` is
// set), then the program ends with `exit_code`.
struct StartResult {
    bool running = false;
    int exit_code = 0;
    std::string message;
    std::string caption;
    bool open_help = false;
};

enum class StopLimit : std::uint8_t {
    none,
    receive_thread,  // the receive thread did not end within 1000 ms
    confirmations,   // the confirmations did not come within 2000 ms
};

// The outcome of a stop. When a limit ran out the program ends at once with
// `exit_code`, leaving CAPI as it is: neither released nor unloaded, since
// the receive thread may still be inside it.
struct StopResult {
    StopLimit limit_exceeded = StopLimit::none;
    int exit_code = 0;
    bool completed() const { return limit_exceeded == StopLimit::none; }
};

// A restart: the stop, and the start when the stop completed.
struct RestartResult {
    StopResult stop;
    StartResult start;
};

// The monitor's one link to the adapter: one registered CAPI application, its
// receive thread, the dispatcher that answers every indication and feeds the
// trace frames to the line's decoding, and the stop that switches it all off
// in bounded time. Main thread only, apart from the receive thread's flags.
class CapiConnection {
  public:
    static constexpr int kMaxTracedControllersAtStop = 8;
    static constexpr std::uint32_t kThreadWaitMs = 1000;
    static constexpr std::uint32_t kDrainWaitMs = 2000;
    // How often a lost connection tries to register again.
    static constexpr std::uint32_t kReconnectIntervalMs = 5000;

    // Everything passed in belongs to the caller and must outlive the
    // connection. `program_directory` is where STEP.TXT is looked for.
    CapiConnection(CapiLoader& loader, CapiOperations& capi, platform::Machine& machine,
                   const lib::TextSource& texts, std::string program_directory,
                   MainThreadHandOff& main_thread, ConnectionHooks& hooks);
    ~CapiConnection();
    CapiConnection(const CapiConnection&) = delete;
    CapiConnection& operator=(const CapiConnection&) = delete;

    // Identifies the adapter, registers, starts the receive thread, forgets
    // every call and switches the trace on for every controller. A running
    // connection is stopped first; when that stop gives up on a limit, the
    // start does not happen and the result carries the stop's exit code.
    StartResult start();
    // Switches the trace off, cancels listening, ends the receive thread,
    // drains the outstanding confirmations and releases the application.
    // Does nothing when the library is not loaded. Safe from any state,
    // also from inside a job of the receive thread (a hook called while a
    // message is dispatched): the thread then ends right after that job.
    StopResult stop();
    RestartResult restart();

    // The main thread's part of every wake-up of the receive thread: fetches
    // one message and answers it. True when there was one.
    bool fetch_one_message();

    // The main window's timer: while the connection is lost, tries to
    // register again every kReconnectIntervalMs.
    void tick();

    // The connection went away (the adapter or the remote CAPI is gone) and
    // is waiting to register again.
    bool lost() const { return lost_; }
    bool registered() const { return registered_; }
    std::uint32_t appl_id() const { return appl_id_; }
    const AdapterInfo& adapter() const { return adapter_; }
    // The controllers traced: the adapter's, or 4 in the replay mode.
    int controller_count() const { return adapter_.controller_count; }
    int pending_confirmations() const { return pending_confirmations_; }
    bool receive_thread_running() const { return flags_->running.load(); }

  private:
    struct Registration {
        std::uint32_t message_buffer_size;
        std::uint32_t max_logical_connections;
        std::uint32_t max_b3_blocks;
        std::uint32_t max_b3_length;
    };

    StartResult fail_start(std::string message, std::string caption, bool open_help);
    bool step_file_present() const;
    Registration registration() const;
    // Starts the receive thread, forgets the calls and switches the trace on:
    // the part of a start after the registration.
    void begin_receiving();
    void start_receive_thread();
    void dispatch();
    void handle_manufacturer_indication();
    // The receive thread ended by itself: the connection is gone.
    void connection_ended();
    bool try_register_again();
    // Waits for the receive thread to end, within the limit.
    bool wait_for_receive_thread();
    bool drain_confirmations();
    void release_and_unload();
    StopResult stop_connection();
    // Lets go of the receive thread: joins it, or, inside one of its jobs,
    // keeps it until it has ended.
    void retire_receive_thread();
    void reap_retired_threads();

    CapiLoader& loader_;
    CapiOperations& capi_;
    platform::Machine& machine_;
    const lib::TextSource& texts_;
    std::string program_directory_;
    MainThreadHandOff& main_thread_;
    ConnectionHooks& hooks_;
    CapiMessenger messenger_;

    AdapterInfo adapter_;
    std::uint32_t appl_id_ = 0;
    bool registered_ = false;
    bool stopping_ = false;
    bool stop_in_progress_ = false;
    bool lost_ = false;
    std::uint32_t last_reconnect_tick_ = 0;
    int pending_confirmations_ = 0;
    std::shared_ptr<ReceiveFlags> flags_;
    std::unique_ptr<CAPI_THREAD> thread_;
    // Receive threads let go of inside one of their own jobs.
    std::vector<std::unique_ptr<CAPI_THREAD>> retired_threads_;
    // How deep the main thread is in jobs of the receive thread.
    int hand_off_depth_ = 0;
    // The connection to a remote CAPI broke (seen by a fetch).
    bool stream_broken_ = false;
    // The last message received, decoded.
    _cmsg received_{};
};

}  // namespace vorlund::capi
