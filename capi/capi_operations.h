#pragma once

#include <capiutils.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

namespace vorlund::capi {

// CAPI info codes the program itself produces or tests for.
constexpr std::uint32_t kCapiOk = 0x0000;
constexpr std::uint32_t kCapiNotInstalled = 0x1009;
constexpr std::uint32_t kCapiIllegalMessage = 0x1102;
constexpr std::uint32_t kCapiQueueEmpty = 0x1104;
// The operating system failed CAPI: here, the connection to a remote CAPI
// broke or carries something that cannot be a message.
constexpr std::uint32_t kCapiOsResourceError = 0x1108;

// The longest the receive thread waits in one go before it looks again
// whether it is asked to end.
constexpr std::chrono::milliseconds kWaitForSignalSlice{100};

// The four numbers CAPI reports about itself and its manufacturer's driver.
struct CapiVersion {
    std::uint32_t capi_major = 0;
    std::uint32_t capi_minor = 0;
    std::uint32_t manufacturer_major = 0;
    std::uint32_t manufacturer_minor = 0;
};

// A controller's profile as CAPI fills it (controller 0: the general one).
using CapiProfile = std::array<std::uint8_t, 64>;

// The ten CAPI 2.0 operations as the monitor uses them, and the three message
// utilities that turn a `_cmsg` record into the wire form and back. The
// real implementation is libcapi20 (CapiLibrary); tests supply a fake.
// Results are CAPI info codes: 0 for success.
class CapiOperations {
  public:
    virtual ~CapiOperations() = default;

    // Registers one application. The message buffer size is part of the
    // CAPI 2.0 operation; libcapi20 manages that buffer itself.
    virtual std::uint32_t CAPI_REGISTER(std::uint32_t message_buffer_size,
                                        std::uint32_t max_logical_connections,
                                        std::uint32_t max_b3_blocks, std::uint32_t max_b3_length,
                                        std::uint32_t& appl_id) = 0;
    virtual std::uint32_t CAPI_RELEASE(std::uint32_t appl_id) = 0;
    // Hands one encoded message (its length in its first two bytes) to CAPI.
    virtual std::uint32_t CAPI_PUT_MESSAGE(std::uint32_t appl_id, std::uint8_t* message) = 0;
    // 0 with `message` set to the next queued message, 0x1104 when nothing
    // (or only part of a message) is queued (never blocks), or another info
    // code (0x1108: the connection to a remote CAPI is broken). The bytes belong to
    // CAPI and stay valid until the next call; `message` spans at most the
    // bytes that are really there, which may be fewer than the message's own
    // length field claims.
    virtual std::uint32_t CAPI_GET_MESSAGE(std::uint32_t appl_id,
                                           std::span<const std::uint8_t>& message) = 0;
    // Waits until a whole message is queued for the application, for at
    // most kWaitForSignalSlice: 0 when one is, 0x1104 when the slice passed
    // without one, another info code when waiting failed (0x1108: the
    // connection to a remote CAPI is broken).
    virtual std::uint32_t CAPI_WAIT_FOR_SIGNAL(std::uint32_t appl_id) = 0;
    // The manufacturer string (at most 64 bytes; empty when CAPI cannot say).
    virtual std::string CAPI_GET_MANUFACTURER() = 0;
    virtual std::uint32_t CAPI_GET_VERSION(CapiVersion& version) = 0;
    virtual std::uint32_t CAPI_GET_PROFILE(CapiProfile& profile, std::uint32_t controller) = 0;
    // 0 when CAPI is installed.
    virtual std::uint32_t CAPI_INSTALLED() = 0;
    virtual std::string CAPI_GET_SERIAL_NUMBER() = 0;

    // Clears the record and fills in its header.
    virtual unsigned capi_cmsg_header(_cmsg& record, std::uint32_t appl_id, std::uint8_t command,
                                      std::uint8_t subcommand, std::uint16_t message_number,
                                      std::uint32_t address) = 0;
    // Encodes the record into `message` (full form, as CAPI 2.0 lays it out).
    virtual unsigned capi_cmsg2message(_cmsg& record, std::uint8_t* message) = 0;
    // Decodes `message` into the record; the record's structs point into
    // `message`. Trusts every length in the message: callers hand it only
    // messages whose walk cannot leave the buffer.
    virtual unsigned capi_message2cmsg(_cmsg& record, std::uint8_t* message) = 0;
};

}  // namespace vorlund::capi
