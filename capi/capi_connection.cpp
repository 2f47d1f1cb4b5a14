#include "capi/capi_connection.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>
#include <variant>

#include "capi/capi_codes.h"
#include "platform/file_lookup.h"

namespace vorlund::capi {
namespace {

// The indications answered by a plain response with the indication's
// message number and address.
using Responder = std::uint32_t (CapiMessenger::*)(std::uint32_t appl_id,
                                                   std::uint16_t message_number,
                                                   std::uint32_t address);
struct Response {
    std::uint8_t command;
    Responder respond;
};
constexpr std::array<Response, 7> kResponses = {{
    {kConnect, &CapiMessenger::connect_resp},
    {kConnectActive, &CapiMessenger::connect_active_resp},
    {kDisconnect, &CapiMessenger::disconnect_resp},
    {kInfo, &CapiMessenger::info_resp},
    {kConnectB3, &CapiMessenger::connect_b3_resp},
    {kConnectB3Active, &CapiMessenger::connect_b3_active_resp},
    {kDisconnectB3, &CapiMessenger::disconnect_b3_resp},
}};

constexpr int kControllerTableSize = kMaxControllers;
// The replay mode (STEP.TXT in the program directory) traces four controllers.
constexpr std::string_view kStepFile = "STEP.TXT";
constexpr int kReplayControllers = 4;

// Registration: message buffer 1024 bytes per B channel and 1024 more, one
// logical connection per B channel, one B3 block of 128 bytes (the monitor
// never carries data).
constexpr std::uint32_t kBufferPerBChannel = 1024;
constexpr std::uint32_t kBufferBase = 1024;
constexpr std::uint32_t kMaxB3Blocks = 1;
constexpr std::uint32_t kMaxB3Length = 128;

constexpr int kMessageGroup = 37;
constexpr int kRegistrationFailedNumber = 3;
constexpr std::string_view kRegistrationFailedText =
    "Registrierung bei der Capi 2.0 fehlgeschlagen!\nFehlercode";
constexpr int kCaptionGroup = 0;
constexpr int kCaptionNumber = 1;
constexpr std::string_view kCaptionText = "Fehler";

constexpr std::string_view kConnectionLostText =
    "Verbindung zur CAPI verloren - neue Anmeldung folgt";

// How long the stop's polling loops rest when there was nothing to do.
constexpr std::chrono::milliseconds kPollRest{1};

// A lost remote CAPI turns the next send into SIGPIPE, which would end the
// program; the failing send is enough.
void ignore_broken_pipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    (void)::sigaction(SIGPIPE, &action, nullptr);
}

std::string registration_failure_text(std::string_view text, std::uint32_t info) {
    std::array<char, 16> code{};
    std::snprintf(code.data(), code.size(), " %lXh", static_cast<unsigned long>(info));
    return std::string(text) + code.data();
}

// A trace frame's controller is the controller field of its address: the low
// seven bits (the rest would name a PLCI or NCCI). Controllers the monitor
// has no lines for give 0.
constexpr std::uint32_t kControllerField = 0x7F;
int traced_controller(std::uint32_t address) {
    const auto controller = static_cast<int>(address & kControllerField);
    return controller <= kMaxControllers ? controller : 0;
}

// Marks the main thread as running a job of the receive thread, which waits
// for it to finish.
class HandOffScope {
  public:
    explicit HandOffScope(int& depth) : depth_(depth) { ++depth_; }
    ~HandOffScope() { --depth_; }
    HandOffScope(const HandOffScope&) = delete;
    HandOffScope& operator=(const HandOffScope&) = delete;

  private:
    int& depth_;
};

}  // namespace

CapiConnection::CapiConnection(CapiLoader& loader, CapiOperations& capi, platform::Machine& machine,
                               const lib::TextSource& texts, std::string program_directory,
                               MainThreadHandOff& main_thread, ConnectionHooks& hooks)
    : loader_(loader),
      capi_(capi),
      machine_(machine),
      texts_(texts),
      program_directory_(std::move(program_directory)),
      main_thread_(main_thread),
      hooks_(hooks),
      messenger_(capi),
      flags_(std::make_shared<ReceiveFlags>()) {}

CapiConnection::~CapiConnection() {
    stopping_ = true;
    flags_->stop.store(true);
    // While everything the thread's jobs reach is still there.
    thread_.reset();
    retired_threads_.clear();
}

StartResult CapiConnection::start() {
    // Not in the middle of a stop (a message its drain dispatched).
    if (stop_in_progress_) {
        return {};
    }
    // A connection that runs (or was left half taken down) is stopped first,
    // so that no receive thread is left behind with the library unloaded
    // under it.
    if (loader_.loaded() || registered_ || thread_) {
        const StopResult stopped = stop();
        if (!stopped.completed()) {
            StartResult refused;
            refused.exit_code = stopped.exit_code;
            return refused;
        }
    }
    reap_retired_threads();
    ignore_broken_pipe();
    // A fresh pair of flags per start: a receive thread that a stop gave up
    // on keeps its own, with the stop flag set.
    flags_ = std::make_shared<ReceiveFlags>();
    flags_->stop.store(false);
    stopping_ = false;
    lost_ = false;

    const LoadResult load = loader_.load();
    AdapterResult identified = identify_adapter(load, capi_, texts_);
    if (auto* failure = std::get_if<AdapterFailure>(&identified)) {
        loader_.unload();
        return fail_start(failure->message, failure->caption, failure->open_help);
    }
    adapter_ = std::get<AdapterInfo>(identified);
    // The replay mode's four controllers come after the B-channel total, which
    // stays the real adapter's.
    if (step_file_present()) {
        adapter_.controller_count = kReplayControllers;
    }
    hooks_.adapter_identified(adapter_);

    const Registration sizes = registration();
    std::uint32_t appl_id = 0;
    const std::uint32_t info =
        capi_.CAPI_REGISTER(sizes.message_buffer_size, sizes.max_logical_connections,
                            sizes.max_b3_blocks, sizes.max_b3_length, appl_id);
    if (info != kCapiOk) {
        loader_.unload();
        return fail_start(
            registration_failure_text(
                texts_.text(kMessageGroup, kRegistrationFailedNumber, kRegistrationFailedText),
                info),
            texts_.text(kCaptionGroup, kCaptionNumber, kCaptionText), false);
    }
    appl_id_ = appl_id;
    registered_ = true;
    begin_receiving();
    StartResult running;
    running.running = true;
    return running;
}

StartResult CapiConnection::fail_start(std::string message, std::string caption, bool open_help) {
    return StartResult{.running = false,
                       .exit_code = 1,
                       .message = std::move(message),
                       .caption = std::move(caption),
                       .open_help = open_help};
}

bool CapiConnection::step_file_present() const {
    return platform::find_file_nocase(std::filesystem::path(program_directory_) / kStepFile)
        .has_value();
}

CapiConnection::Registration CapiConnection::registration() const {
    const auto b_channels = static_cast<std::uint32_t>(std::max(adapter_.total_b_channels, 0));
    return {kBufferPerBChannel * b_channels + kBufferBase, b_channels, kMaxB3Blocks, kMaxB3Length};
}

void CapiConnection::begin_receiving() {
    start_receive_thread();
    for (int controller = 1; controller <= kControllerTableSize; ++controller) {
        hooks_.reset_controller(controller);
    }
    // The confirmations are not awaited.
    for (int controller = 1; controller <= adapter_.controller_count; ++controller) {
        messenger_.manufacturer_req(adapter_.trace_format, true, appl_id_,
                                    static_cast<std::uint32_t>(controller));
    }
    hooks_.set_last_link_activity(platform::seconds_value(machine_.clock.now()));
}

void CapiConnection::start_receive_thread() {
    retire_receive_thread();
    thread_ = std::make_unique<CAPI_THREAD>(
        capi_, appl_id_, flags_, main_thread_,
        [this] {
            const HandOffScope scope(hand_off_depth_);
            return fetch_one_message();
        },
        [this] { connection_ended(); }, configured_thread_priority(machine_.profiles));
    thread_->Start();
}

bool CapiConnection::fetch_one_message() {
    if (!registered_) {
        return false;
    }
    const std::uint32_t info = messenger_.Receive(received_, appl_id_);
    if (info == kCapiOsResourceError) {
        stream_broken_ = true;
    }
    if (info != kCapiOk) {
        return false;
    }
    if (received_.Subcommand == kInd) {
        dispatch();
    } else {
        --pending_confirmations_;
    }
    return true;
}

void CapiConnection::dispatch() {
    const std::uint8_t command = received_.Command;
    const std::uint16_t number = received_.Messagenumber;
    const std::uint32_t address = received_.adr.adrController;
    if (command == kManufacturer) {
        handle_manufacturer_indication();
        return;
    }
    if (command == kDataB3) {
        messenger_.data_b3_resp(appl_id_, number, address, received_.DataHandle);
        return;
    }
    for (const Response& response : kResponses) {
        if (response.command == command) {
            (messenger_.*response.respond)(appl_id_, number, address);
            return;
        }
    }
    // Every other indication (FACILITY, RESET_B3, ...) stays unanswered.
}

void CapiConnection::handle_manufacturer_indication() {
    // Read before the hooks run: one of them may stop the connection, which
    // fetches further messages into the record.
    const bool scb = received_.ManuID == kManuIdScb;
    const std::uint16_t number = received_.Messagenumber;
    const std::uint32_t address = received_.adr.adrController;
    if (const std::optional<TraceFrame> frame =
            take_trace_frame(received_, messenger_.raw_message())) {
        // A controller the monitor has no lines for is not the line's.
        if (const int controller = traced_controller(frame->controller); controller != 0) {
            if (hooks_.decode_frame(controller, frame->bytes, frame->marks)) {
                hooks_.refresh_channels(controller, false);
            }
        }
        if (scb) {
            messenger_.manufacturer_resp(appl_id_, number, address);
        }
    }
    // Whatever the ManuID: the alarm shows again with every indication.
    hooks_.show_alarm();
}

StopResult CapiConnection::stop() {
    // A stop asked for again by a message that its own drain dispatched is
    // the same stop.
    if (!loader_.loaded() || stop_in_progress_) {
        return {};
    }
    stop_in_progress_ = true;
    const StopResult result = stop_connection();
    stop_in_progress_ = false;
    return result;
}

StopResult CapiConnection::stop_connection() {
    stopping_ = true;
    pending_confirmations_ = 0;
    flags_->stop.store(true);
    // A connection that went away has nothing left to switch off.
    const bool talk = registered_ && !lost_;
    if (talk) {
        const int traced = std::min(adapter_.controller_count, kMaxTracedControllersAtStop);
        for (int controller = traced; controller >= 2; --controller) {
            ++pending_confirmations_;
            messenger_.manufacturer_req(adapter_.trace_format, false, appl_id_,
                                        static_cast<std::uint32_t>(controller));
        }
        messenger_.manufacturer_req(adapter_.trace_format, false, appl_id_, 1);
        for (int controller = 1; controller <= adapter_.controller_count; ++controller) {
            messenger_.listen_req(appl_id_, static_cast<std::uint32_t>(controller), 0);
        }
        ++pending_confirmations_;
    }
    if (!wait_for_receive_thread()) {
        return {StopLimit::receive_thread, 0};
    }
    retire_receive_thread();
    if (talk && !drain_confirmations()) {
        return {StopLimit::confirmations, 0};
    }
    release_and_unload();
    return {};
}

RestartResult CapiConnection::restart() {
    RestartResult result;
    result.stop = stop();
    if (result.stop.completed()) {
        result.start = start();
    }
    return result;
}

bool CapiConnection::wait_for_receive_thread() {
    // Asked for inside one of the thread's jobs: the thread waits for this
    // job and, the stop flag being set, ends right after it without touching
    // CAPI again.
    if (hand_off_depth_ > 0) {
        return true;
    }
    const std::uint32_t begin = machine_.clock.tick_count();
    // A thread only just started may not have set its running flag yet.
    while (flags_->running.load() || (thread_ && !thread_->finished())) {
        if (machine_.clock.tick_count() - begin >= kThreadWaitMs) {
            return false;
        }
        flags_->stop.store(true);
        if (!main_thread_.run_waiting()) {
            std::this_thread::sleep_for(kPollRest);
        }
    }
    return true;
}

bool CapiConnection::drain_confirmations() {
    const std::uint32_t begin = machine_.clock.tick_count();
    stream_broken_ = false;
    while (pending_confirmations_ > 0) {
        // A broken connection sends no more confirmations.
        if (stream_broken_) {
            return true;
        }
        if (machine_.clock.tick_count() - begin >= kDrainWaitMs) {
            return false;
        }
        if (!fetch_one_message()) {
            std::this_thread::sleep_for(kPollRest);
        }
    }
    return true;
}

void CapiConnection::release_and_unload() {
    if (registered_) {
        capi_.CAPI_RELEASE(appl_id_);
        registered_ = false;
    }
    loader_.unload();
    lost_ = false;
}

void CapiConnection::connection_ended() {
    if (stopping_ || lost_) {
        return;
    }
    lost_ = true;
    last_reconnect_tick_ = machine_.clock.tick_count();
    hooks_.connection_note(kConnectionLostText);
}

void CapiConnection::retire_receive_thread() {
    if (!thread_) {
        return;
    }
    // Inside one of its jobs the thread cannot be joined yet; it is joined
    // once it has ended.
    if (hand_off_depth_ > 0) {
        retired_threads_.push_back(std::move(thread_));
        return;
    }
    thread_.reset();
}

void CapiConnection::reap_retired_threads() {
    if (hand_off_depth_ > 0) {
        return;
    }
    std::erase_if(retired_threads_,
                  [](const std::unique_ptr<CAPI_THREAD>& thread) { return thread->finished(); });
}

void CapiConnection::tick() {
    reap_retired_threads();
    if (!lost_ || stopping_) {
        return;
    }
    const std::uint32_t now = machine_.clock.tick_count();
    if (now - last_reconnect_tick_ < kReconnectIntervalMs) {
        return;
    }
    last_reconnect_tick_ = now;
    if (flags_->running.load() || (thread_ && !thread_->finished())) {
        return;
    }
    retire_receive_thread();
    try_register_again();
}

bool CapiConnection::try_register_again() {
    // Releasing also makes libcapi20 reach the remote CAPI anew.
    if (registered_) {
        capi_.CAPI_RELEASE(appl_id_);
        registered_ = false;
    }
    const Registration sizes = registration();
    std::uint32_t appl_id = 0;
    if (capi_.CAPI_REGISTER(sizes.message_buffer_size, sizes.max_logical_connections,
                            sizes.max_b3_blocks, sizes.max_b3_length, appl_id) != kCapiOk) {
        return false;
    }
    appl_id_ = appl_id;
    registered_ = true;
    lost_ = false;
    flags_ = std::make_shared<ReceiveFlags>();
    begin_receiving();
    hooks_.connection_note(adapter_.description);
    return true;
}

}  // namespace vorlund::capi
