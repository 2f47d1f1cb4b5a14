#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "capi/capi_codes.h"
#include "capi/trace_format.h"

namespace vorlund::tools::linesim {

using Bytes = std::vector<std::uint8_t>;

// Command codes of CAPI 2.0 and the remote driver's control command.
enum class Command : std::uint8_t {
    kAlert = capi::kAlert,
    kConnect = capi::kConnect,
    kConnectActive = capi::kConnectActive,
    kDisconnect = capi::kDisconnect,
    kListen = capi::kListen,
    kInfo = capi::kInfo,
    kControl = 0x20,
    kSelectBProtocol = capi::kSelectBProtocol,
    kFacility = capi::kFacility,
    kConnectB3 = capi::kConnectB3,
    kConnectB3Active = capi::kConnectB3Active,
    kDisconnectB3 = capi::kDisconnectB3,
    kDataB3 = capi::kDataB3,
    kResetB3 = capi::kResetB3,
    kConnectB3T90Active = capi::kConnectB3T90Active,
    kManufacturer = capi::kManufacturer,
};

enum class Subcommand : std::uint8_t {
    kReq = capi::kReq,
    kConf = capi::kConf,
    kInd = capi::kInd,
    kResp = capi::kResp,
};

// The remote driver's control functions (command 0x20, subcommand REQ).
enum class ControlFunction : std::uint16_t {
    kRegister = 0,
    kRelease = 1,
    kGetProfile = 2,
};

// "AVM!" trace types: what the monitor turns into its trace marks.
enum class TraceType : std::uint8_t {
    kFromTerminal = 2,  // mark '<'
    kFromNetwork = 4,   // mark '>'
    kSentLocally = 8,   // a frame the own adapter sent
};

// ManuIDs as 32-bit values (their wire bytes read as text).
using capi::kManuIdAvm;
using capi::kManuIdScb;

// CAPI info values the simulated adapter answers with.
constexpr std::uint16_t kInfoOk = 0x0000;
constexpr std::uint16_t kInfoTooManyApplications = 0x1001;
constexpr std::uint16_t kInfoNotSupportedInState = 0x2001;
constexpr std::uint16_t kInfoIllegalController = 0x2002;

// The type byte that starts every frame on the wire.
constexpr std::uint8_t kFrameType = 0x80;
// The longest frame libcapi20's remote driver can take in (its receive
// buffer); longer ones overrun it.
constexpr std::size_t kMaxFramePayload = 4096 - 3;
// A CAPI struct of up to 254 bytes has a one-byte length.
constexpr std::size_t kMaxShortStruct = 254;
// The longest D-channel frame an "AVM!" indication carries: its ManuData
// holds one unexamined byte and the trace type before the frame.
constexpr std::size_t kMaxTraceFrame = kMaxShortStruct - 2;
// CAPI message header length.
constexpr std::size_t kHeaderLength = 8;

// Bounds-checked little-endian reading of a received message: every read
// past the end gives none.
class WireReader {
  public:
    explicit WireReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::uint8_t> u8(std::size_t at) const;
    std::optional<std::uint16_t> u16(std::size_t at) const;
    std::optional<std::uint32_t> u32(std::size_t at) const;
    // The contents of the CAPI struct at `at` (one-byte length, or 0xFF and a
    // 16-bit length); none when it runs past the end.
    std::optional<std::span<const std::uint8_t>> cstruct(std::size_t at) const;
    std::size_t size() const { return bytes_.size(); }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Appends little-endian values and structs to a message under construction.
void put_u8(Bytes& out, std::uint8_t value);
void put_u16(Bytes& out, std::uint16_t value);
void put_u32(Bytes& out, std::uint32_t value);
// A struct of at most kMaxShortStruct bytes (longer contents are cut).
void put_cstruct(Bytes& out, std::span<const std::uint8_t> content);

// A CAPI message: the 8-byte header with its total length, then `params`.
Bytes capi_message(std::uint16_t applid, Command command, Subcommand sub, std::uint16_t number,
                   std::span<const std::uint8_t> params);

// A frame to the application: type byte, 16-bit length, payload.
Bytes message_frame(std::span<const std::uint8_t> payload);
// A reply to REGISTER or GET_PROFILE: type byte, 8-bit length, body.
Bytes control_reply_frame(std::span<const std::uint8_t> body);

// The REGISTER reply body: the ApplID at offset 2, Info at offset 16.
Bytes register_reply(std::uint16_t applid, std::uint16_t number, std::uint16_t info);
// The GET_PROFILE reply body: the 64-byte profile at offset 18.
Bytes profile_reply(std::uint16_t number, std::uint16_t info,
                    std::span<const std::uint8_t, 64> profile);
// The 64-byte profile of `controller` (0: the general one with the count).
std::array<std::uint8_t, 64> adapter_profile(int controller, int controllers, int b_channels);

// The confirmation the simulated adapter gives a request (none for messages
// that are not requests). MANUFACTURER_REQ is echoed as its CONF, LISTEN_REQ
// confirmed with Info 0; every other request is refused with "not supported
// in the current state", in its own CONF layout.
std::optional<Bytes> confirmation_for(std::span<const std::uint8_t> request);

// An "AVM!" MANUFACTURER_IND carrying one D-channel frame (at most
// kMaxTraceFrame bytes; longer frames are cut).
Bytes avm_trace_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t controller,
                           TraceType type, std::span<const std::uint8_t> frame);

// A MANUFACTURER_IND of any manufacturer (full form, Class 0, Function 1).
Bytes manufacturer_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t controller,
                              std::uint32_t manu_id, std::span<const std::uint8_t> manu_data);

// The scenario's indications.
Bytes connect_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t plci,
                         std::uint16_t cip, std::string_view called, std::string_view calling);
Bytes disconnect_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t plci,
                            std::uint16_t reason);
Bytes info_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t address,
                      std::uint16_t info_number, std::span<const std::uint8_t> element);
// The 22-byte form with the data right after the message.
Bytes data_b3_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t ncci,
                         std::uint16_t handle, std::span<const std::uint8_t> data);

// One line describing a message received from the application: its name,
// ApplID, message number, address, key parameters and the raw bytes, e.g.
// "LISTEN_REQ appl=1 num=0 addr=0x00000001 infomask=0x000001AA
// cipmask=0x00000000 cipmask2=0x00000000 raw=1A 00 ...".
std::string describe_message(std::span<const std::uint8_t> message);

// "01 AB ..." (upper case, one blank between bytes).
std::string hex_bytes(std::span<const std::uint8_t> bytes);

}  // namespace vorlund::tools::linesim
