#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "capi/capi_operations.h"
#include "capi/trace_format.h"

namespace vorlund::capi {

// The info mask of the LISTEN_REQ the monitor sends: it
// asks for date/time, user-user information, facility, called party
// number and channel identification.
constexpr std::uint32_t kListenInfoMask = 0x000001AA;

// How the adapter says where a traced frame came from.
struct TraceMarks {
    char trace_mark = '<';            // '>' for trace type 4, '<' for every other
    bool frame_sent_locally = false;  // trace type 8: the own adapter sent it
};

// One D-channel frame taken out of a manufacturer trace indication.
struct TraceFrame {
    std::uint32_t controller = 0;
    // The frame bytes, inside the received message; empty for a degenerate
    // indication (ManuData shorter than 2 bytes), which the intake ignores.
    std::span<const std::uint8_t> bytes;
    // Set for "AVM!" indications only; " SCB" ones leave the marks alone.
    std::optional<TraceMarks> marks;
};

// The frame of a MANUFACTURER_IND, or nothing when its ManuID is neither
// "AVM!" nor " SCB". `raw` is the received message (CapiMessenger::
// raw_message()); no byte beyond its end (its length field or its last
// byte, whichever comes first) or beyond its ManuData is read, so a message
// whose lengths lie yields at most the frame bytes that are really there.
std::optional<TraceFrame> take_trace_frame(const _cmsg& record, std::span<const std::uint8_t> raw);

// Builds, sends and receives the monitor's CAPI messages. All of it runs on
// the main thread; one send buffer and one copy of the last received message
// serve every message.
class CapiMessenger {
  public:
    explicit CapiMessenger(CapiOperations& capi);
    CapiMessenger(const CapiMessenger&) = delete;
    CapiMessenger& operator=(const CapiMessenger&) = delete;

    // Encodes the record and hands it to CAPI; the CAPI result (0 =
    // accepted). The short form (full_form false) drops Class and Function
    // (bytes 16 to 23) of a MANUFACTURER message.
    std::uint32_t Send(_cmsg& record, bool full_form);

    // Fetches the next message into the record; the CAPI result. On any
    // non-zero result (0x1104: nothing queued) the record and the previous
    // message stay as they were. A message that is too short for its header
    // or names no CAPI 2.0 message is taken off the queue and refused with
    // 0x1102.
    std::uint32_t Receive(_cmsg& record, std::uint32_t appl_id);

    // The message last received, as many bytes as it really has; the
    // record's structs point into it. Valid until the next Receive.
    std::span<const std::uint8_t> raw_message() const;

    // Trace on or off for one controller, in the adapter's dialect.
    std::uint32_t manufacturer_req(TraceFormat format, bool trace_on, std::uint32_t appl_id,
                                   std::uint32_t controller);
    std::uint32_t listen_req(std::uint32_t appl_id, std::uint32_t controller,
                             std::uint32_t cip_mask);
    // Rejects the offered call (Reject 2, normal call clearing).
    std::uint32_t connect_resp(std::uint32_t appl_id, std::uint16_t message_number,
                               std::uint32_t plci);
    std::uint32_t connect_active_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                      std::uint32_t address);
    std::uint32_t disconnect_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                  std::uint32_t address);
    std::uint32_t info_resp(std::uint32_t appl_id, std::uint16_t message_number,
                            std::uint32_t address);
    // Accepts (Reject 0), with an empty NCPI.
    std::uint32_t connect_b3_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                  std::uint32_t ncci);
    std::uint32_t connect_b3_active_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                         std::uint32_t ncci);
    std::uint32_t disconnect_b3_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                     std::uint32_t ncci);
    std::uint32_t data_b3_resp(std::uint32_t appl_id, std::uint16_t message_number,
                               std::uint32_t ncci, std::uint16_t data_handle);
    // The " SCB" answer to a trace indication (short form, empty ManuData).
    std::uint32_t manufacturer_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                    std::uint32_t controller);

  private:
    // The longest message built is CONNECT_RESP with its composed empty
    // parameters, far below this.
    static constexpr std::size_t kSendBufferSize = 2048;

    _cmsg& start(std::uint32_t appl_id, std::uint8_t command, std::uint8_t subcommand,
                 std::uint16_t message_number, std::uint32_t address);
    std::uint32_t respond(std::uint8_t command, std::uint32_t appl_id, std::uint16_t message_number,
                          std::uint32_t address);

    CapiOperations& capi_;
    _cmsg send_record_{};
    std::array<std::uint8_t, kSendBufferSize> send_buffer_{};
    // The received message, followed by zeros far enough that the library's
    // decoder stays inside whatever lengths the message claims.
    std::vector<std::uint8_t> received_;
    std::size_t received_length_ = 0;
};

}  // namespace vorlund::capi
