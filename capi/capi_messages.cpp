#include "capi/capi_messages.h"

#include <algorithm>
#include <cstring>

#include "capi/capi_codes.h"

namespace vorlund::capi {
namespace {

// Which subcommands each CAPI 2.0 command has (bit n: subcommand 0x80 + n).
// libcapi20's decoder indexes its parameter tables by command and
// subcommand without checking them, so nothing else is handed to it.
constexpr std::uint8_t kRequestConfirm = 0b0011;
constexpr std::uint8_t kIndicationResponse = 0b1100;
constexpr std::uint8_t kAllFour = 0b1111;

struct KnownMessage {
    std::uint8_t command;
    std::uint8_t subcommands;
};
constexpr std::array kKnownMessages = std::to_array<KnownMessage>({
    {kAlert, kRequestConfirm},
    {kConnect, kAllFour},
    {kConnectActive, kIndicationResponse},
    {kDisconnect, kAllFour},
    {kListen, kRequestConfirm},
    {kInfo, kAllFour},
    {kSelectBProtocol, kRequestConfirm},
    {kFacility, kAllFour},
    {kConnectB3, kAllFour},
    {kConnectB3Active, kIndicationResponse},
    {kDisconnectB3, kAllFour},
    {kDataB3, kAllFour},
    {kResetB3, kAllFour},
    {kConnectB3T90Active, kIndicationResponse},
    {kManufacturer, kAllFour},
});

bool is_known_message(std::uint8_t command, std::uint8_t subcommand) {
    if (subcommand < kReq || subcommand > kResp) {
        return false;
    }
    const auto bit = static_cast<std::uint8_t>(1U << (subcommand - kReq));
    return std::any_of(kKnownMessages.begin(), kKnownMessages.end(), [&](const KnownMessage& m) {
        return m.command == command && (m.subcommands & bit) != 0;
    });
}

// Message header: total length, ApplID, command, subcommand, number.
constexpr std::size_t kHeaderLength = 8;
constexpr std::size_t kCommandOffset = 4;
constexpr std::size_t kSubcommandOffset = 5;

// The decoder keeps its read position in 16 bits and reads at most eight
// bytes there, so a buffer this large holds every byte it can reach.
constexpr std::size_t kDecodeReach = 0x10000 + 8;

// MANUFACTURER messages: Class and Function (bytes 16 to 23) are what the
// short form leaves out; ManuData follows them in the full form and the
// ManuID in the short form.
constexpr std::size_t kShortFormGap = 16;
constexpr std::size_t kClassFunctionLength = 8;
constexpr std::size_t kFullFormManuData = 24;
constexpr std::size_t kShortFormManuData = 16;

// A trace indication's ManuData: one byte not examined, the trace type,
// then the frame.
constexpr std::size_t kTraceTypeIndex = 1;
constexpr std::size_t kFrameIndex = 2;
constexpr std::uint8_t kTraceTypeIncoming = 4;
constexpr std::uint8_t kTraceTypeSentLocally = 8;

// The trace switches, as struct contents (after their length byte).
constexpr std::array<std::uint8_t, 5> kAvmTraceOn = {0x04, 0x80, 0x0C, 0x00, 0x00};
constexpr std::array<std::uint8_t, 2> kAvmTraceOff = {0x01, 0x00};
constexpr std::array<std::uint8_t, 3> kScbTraceOn = {0x02, 0x21, 0x01};
constexpr std::array<std::uint8_t, 3> kScbTraceOff = {0x02, 0x21, 0x00};
constexpr std::uint32_t kManufacturerClass = 0;
constexpr std::uint32_t kManufacturerFunction = 1;

constexpr std::uint16_t kRejectNormalClearing = 2;
constexpr std::uint16_t kAccept = 0;

std::size_t read_length(std::span<const std::uint8_t> message) {
    return static_cast<std::size_t>(message[0]) | (static_cast<std::size_t>(message[1]) << 8);
}

// The contents of the struct at `offset` (after its length byte), cut at
// the end of the message.
std::span<const std::uint8_t> struct_contents(std::span<const std::uint8_t> message,
                                              std::size_t offset) {
    if (offset >= message.size()) {
        return {};
    }
    const std::size_t begin = offset + 1;
    const std::size_t end = std::min(begin + message[offset], message.size());
    return message.subspan(begin, end - begin);
}

}  // namespace

std::optional<TraceFrame> take_trace_frame(const _cmsg& record, std::span<const std::uint8_t> raw) {
    if (record.Command != kManufacturer) {
        return std::nullopt;
    }
    // The message ends where its length field says, or where its bytes do.
    if (raw.size() >= 2) {
        raw = raw.first(std::min(read_length(raw), raw.size()));
    }
    std::span<const std::uint8_t> manu_data;
    TraceFrame frame;
    frame.controller = record.adr.adrController;
    if (record.ManuID == kManuIdAvm) {
        manu_data = struct_contents(raw, kFullFormManuData);
        const std::uint8_t type =
            manu_data.size() > kTraceTypeIndex ? manu_data[kTraceTypeIndex] : 0;
        frame.marks =
            TraceMarks{type == kTraceTypeIncoming ? '>' : '<', type == kTraceTypeSentLocally};
    } else if (record.ManuID == kManuIdScb) {
        // Short form: the decoded record took the first bytes of ManuData
        // for Class and Function, so the frame comes from the raw message.
        manu_data = struct_contents(raw, kShortFormManuData);
    } else {
        return std::nullopt;
    }
    if (manu_data.size() > kFrameIndex) {
        frame.bytes = manu_data.subspan(kFrameIndex);
    }
    return frame;
}

CapiMessenger::CapiMessenger(CapiOperations& capi) : capi_(capi), received_(kDecodeReach, 0) {}

std::uint32_t CapiMessenger::Send(_cmsg& record, bool full_form) {
    send_buffer_.fill(0);
    capi_.capi_cmsg2message(record, send_buffer_.data());
    if (!full_form) {
        const std::size_t length = read_length(send_buffer_);
        if (length >= kShortFormGap + kClassFunctionLength && length <= send_buffer_.size()) {
            std::memmove(send_buffer_.data() + kShortFormGap,
                         send_buffer_.data() + kShortFormGap + kClassFunctionLength,
                         length - kShortFormGap - kClassFunctionLength);
            const std::size_t short_length = length - kClassFunctionLength;
            send_buffer_[0] = static_cast<std::uint8_t>(short_length & 0xFF);
            send_buffer_[1] = static_cast<std::uint8_t>(short_length >> 8);
        }
    }
    return capi_.CAPI_PUT_MESSAGE(record.ApplId, send_buffer_.data());
}

std::uint32_t CapiMessenger::Receive(_cmsg& record, std::uint32_t appl_id) {
    std::span<const std::uint8_t> message;
    const std::uint32_t info = capi_.CAPI_GET_MESSAGE(appl_id, message);
    if (info != kCapiOk) {
        return info;
    }
    // The message is taken as long as its length field says, but never
    // longer than CAPI's bytes really are.
    if (message.size() < kHeaderLength) {
        return kCapiIllegalMessage;
    }
    const std::size_t length = std::min(read_length(message), message.size());
    if (length < kHeaderLength ||
        !is_known_message(message[kCommandOffset], message[kSubcommandOffset])) {
        return kCapiIllegalMessage;
    }

    // The decoder believes every length inside the message; it reads our
    // copy, whose zeros stand in for whatever the message claims and lacks.
    std::fill_n(received_.begin(), received_length_, 0);
    std::copy_n(message.begin(), length, received_.begin());
    received_length_ = length;

    _cmsg decoded{};
    const unsigned decode_info = capi_.capi_message2cmsg(decoded, received_.data());
    if (decode_info != kCapiOk) {
        return decode_info;
    }
    record = decoded;
    return kCapiOk;
}

std::span<const std::uint8_t> CapiMessenger::raw_message() const {
    return {received_.data(), received_length_};
}

_cmsg& CapiMessenger::start(std::uint32_t appl_id, std::uint8_t command, std::uint8_t subcommand,
                            std::uint16_t message_number, std::uint32_t address) {
    send_record_ = _cmsg{};
    capi_.capi_cmsg_header(send_record_, appl_id, command, subcommand, message_number, address);
    return send_record_;
}

std::uint32_t CapiMessenger::respond(std::uint8_t command, std::uint32_t appl_id,
                                     std::uint16_t message_number, std::uint32_t address) {
    return Send(start(appl_id, command, kResp, message_number, address), true);
}

std::uint32_t CapiMessenger::manufacturer_req(TraceFormat format, bool trace_on,
                                              std::uint32_t appl_id, std::uint32_t controller) {
    _cmsg& record = start(appl_id, kManufacturer, kReq, 0, controller);
    // The record's struct points at constant bytes; the encoder only reads it.
    const auto manu_data = [](const auto& bytes) {
        return const_cast<std::uint8_t*>(bytes.data());
    };
    record.Class = kManufacturerClass;
    record.Function = kManufacturerFunction;
    if (format == TraceFormat::scb) {
        record.ManuID = kManuIdScb;
        record.ManuData = manu_data(trace_on ? kScbTraceOn : kScbTraceOff);
        return Send(record, false);
    }
    record.ManuID = kManuIdAvm;
    record.ManuData = trace_on ? manu_data(kAvmTraceOn) : manu_data(kAvmTraceOff);
    return Send(record, true);
}

std::uint32_t CapiMessenger::listen_req(std::uint32_t appl_id, std::uint32_t controller,
                                        std::uint32_t cip_mask) {
    _cmsg& record = start(appl_id, kListen, kReq, 0, controller);
    record.InfoMask = kListenInfoMask;
    record.CIPmask = cip_mask;
    record.CIPmask2 = 0;
    return Send(record, true);
}

std::uint32_t CapiMessenger::connect_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                          std::uint32_t plci) {
    _cmsg& record = start(appl_id, kConnect, kResp, message_number, plci);
    record.Reject = kRejectNormalClearing;
    return Send(record, true);
}

std::uint32_t CapiMessenger::connect_active_resp(std::uint32_t appl_id,
                                                 std::uint16_t message_number,
                                                 std::uint32_t address) {
    return respond(kConnectActive, appl_id, message_number, address);
}

std::uint32_t CapiMessenger::disconnect_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                             std::uint32_t address) {
    return respond(kDisconnect, appl_id, message_number, address);
}

std::uint32_t CapiMessenger::info_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                       std::uint32_t address) {
    return respond(kInfo, appl_id, message_number, address);
}

std::uint32_t CapiMessenger::connect_b3_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                             std::uint32_t ncci) {
    _cmsg& record = start(appl_id, kConnectB3, kResp, message_number, ncci);
    record.Reject = kAccept;
    return Send(record, true);
}

std::uint32_t CapiMessenger::connect_b3_active_resp(std::uint32_t appl_id,
                                                    std::uint16_t message_number,
                                                    std::uint32_t ncci) {
    return respond(kConnectB3Active, appl_id, message_number, ncci);
}

std::uint32_t CapiMessenger::disconnect_b3_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                                std::uint32_t ncci) {
    return respond(kDisconnectB3, appl_id, message_number, ncci);
}

std::uint32_t CapiMessenger::data_b3_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                          std::uint32_t ncci, std::uint16_t data_handle) {
    _cmsg& record = start(appl_id, kDataB3, kResp, message_number, ncci);
    record.DataHandle = data_handle;
    return Send(record, true);
}

std::uint32_t CapiMessenger::manufacturer_resp(std::uint32_t appl_id, std::uint16_t message_number,
                                               std::uint32_t controller) {
    _cmsg& record = start(appl_id, kManufacturer, kResp, message_number, controller);
    record.ManuID = kManuIdScb;
    return Send(record, false);
}

}  // namespace vorlund::capi
