/*
 * Builds and reads CAPI 2.0 messages as little-endian byte strings. WireReader reads bytes, words,
 * double words and CAPI structs at fixed offsets, and returns nullopt instead of reading past the
 * end; the put_ helpers append values in the same byte order. capi_message writes the length,
 * ApplID, command, subcommand and number, followed by the parameters. The indication builders, the
 * control replies and confirmation_for are built on it, and message_frame or control_reply_frame
 * put a type byte and a length in front. describe_message turns any message into one text line of
 * names, chosen fields and the raw bytes in hex.
 */
#include "tools/linesim/capi_wire.h"

#include <algorithm>
#include <cstdio>

#include "lib/code_table.h"

namespace vorlund::tools::linesim {
namespace {

using lib::CodeText;

// Both tables are kept sorted by code and free of duplicates, which the static_asserts below check
// at compile time.
constexpr CodeText kCommandNames[] = {
    {0x01, "ALERT"},
    {0x02, "CONNECT"},
    {0x03, "CONNECT_ACTIVE"},
    {0x04, "DISCONNECT"},
    {0x05, "LISTEN"},
    {0x08, "INFO"},
    {0x20, "CONTROL"},
    {0x41, "SELECT_B_PROTOCOL"},
    {0x80, "FACILITY"},
    {0x82, "CONNECT_B3"},
    {0x83, "CONNECT_B3_ACTIVE"},
    {0x84, "DISCONNECT_B3"},
    {0x86, "DATA_B3"},
    {0x87, "RESET_B3"},
    {0x88, "CONNECT_B3_T90_ACTIVE"},
    {0xFF, "MANUFACTURER"},
};

constexpr CodeText kSubcommandNames[] = {
    {0x80, "REQ"},
    {0x81, "CONF"},
    {0x82, "IND"},
    {0x83, "RESP"},
};

static_assert(lib::sorted_and_unique(kCommandNames));
static_assert(lib::sorted_and_unique(kSubcommandNames));

template <std::size_t N>
std::string code_text(const CodeText (&table)[N], std::uint8_t code, std::string_view unknown) {
    if (const auto text = lib::text_of(table, code)) {
        return std::string(*text);
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.6s0x%02X", unknown.data(), code);
    return text;
}

// Offsets of the header and of the parameters the record names.
constexpr std::size_t kLengthAt = 0;
// Byte ranges in a message: length 0–1, ApplID 2–3, command 4, subcommand 5, number 6–7, address
// 8–11, and parameters from 12 on.
constexpr std::size_t kApplIdAt = 2;
constexpr std::size_t kCommandAt = 4;
constexpr std::size_t kSubcommandAt = 5;
constexpr std::size_t kNumberAt = 6;
constexpr std::size_t kAddressAt = 8;
constexpr std::size_t kFirstParamAt = 12;
// Control requests: function word, argument length, arguments.
constexpr std::size_t kControlFunctionAt = 11;
// The function word takes bytes 11–12, the argument length byte 13, and the arguments start at 14.
constexpr std::size_t kControlArgsAt = 14;
// MANUFACTURER: ManuID after the address, then Class, Function, ManuData
// (full form) or ManuData at once (short form).
constexpr std::size_t kManuIdAt = 12;
// In the full form Class is at 16, Function at 20 and ManuData at 24. In the short form ManuData
// follows the ManuID directly at 16.
constexpr std::size_t kClassAt = 16;
constexpr std::size_t kFunctionAt = 20;
constexpr std::size_t kManuDataAt = 24;
constexpr std::size_t kShortManuDataAt = 16;

// The value is zero-padded to the given width, so hex_word(0x1A, 8) gives "0x0000001A".
std::string hex_word(std::uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

void add_number(std::string& line, std::string_view key, std::optional<std::uint32_t> value,
                int hex_digits = 0) {
    // Missing values add nothing, so a truncated message simply shows fewer fields. Values print
    // in decimal unless hex digits are asked for.
    if (!value) {
        return;
    }
    line += ' ';
    line += key;
    line += '=';
    line += hex_digits > 0 ? hex_word(*value, hex_digits) : std::to_string(*value);
}

void add_struct(std::string& line, std::string_view key, const WireReader& in, std::size_t at) {
    const auto content = in.cstruct(at);
    if (!content) {
        return;
    }
    line += ' ';
    line += key;
    line += '=';
    // A struct that is missing is left out of the line; an empty one prints as "-".
    line += content->empty() ? std::string("-") : hex_bytes(*content);
}

// Takes the four bytes lowest first. Printable ASCII other than quote and backslash is kept and
// everything else becomes \xHH, so 0x00434241 prints as "ABC\x00".
std::string manu_id_text(std::uint32_t id) {
    std::string text = "\"";
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(id >> (8 * i));
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            text += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            text += escaped;
        }
    }
    return text + "\"";
}

// Describes a CONTROL request by its function word. Unknown functions print as CONTROL_REQ with
// the number in decimal, and with no number when the word is unreadable.
std::string describe_control(const WireReader& in) {
    const auto function = in.u16(kControlFunctionAt);
    std::string line;
    if (function == static_cast<std::uint16_t>(ControlFunction::kRegister)) {
        line = "REGISTER";
        add_number(line, "maxlogicalconnection", in.u16(kControlArgsAt));
        add_number(line, "maxbdatablocks", in.u16(kControlArgsAt + 2));
        add_number(line, "maxbdatalen", in.u16(kControlArgsAt + 4));
    } else if (function == static_cast<std::uint16_t>(ControlFunction::kRelease)) {
        line = "RELEASE";
        // RELEASE reports the ApplID from the header, not from the arguments.
        add_number(line, "appl", in.u16(kApplIdAt));
    } else if (function == static_cast<std::uint16_t>(ControlFunction::kGetProfile)) {
        line = "GET_PROFILE";
        add_number(line, "controller", in.u16(kControlArgsAt));
    } else {
        line = "CONTROL_REQ";
        add_number(line, "function", function);
    }
    return line;
}

}  // namespace

std::optional<std::uint8_t> WireReader::u8(std::size_t at) const {
    if (at >= bytes_.size()) {
        return std::nullopt;
    }
    return bytes_[at];
}

std::optional<std::uint16_t> WireReader::u16(std::size_t at) const {
    // Comparing at with the size first keeps size - at from wrapping. The bytes 34 12 read as
    // 0x1234.
    if (at > bytes_.size() || bytes_.size() - at < 2) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
}

std::optional<std::uint32_t> WireReader::u32(std::size_t at) const {
    // Reads the low word first. If either half lies past the end, the result is nullopt.
    const auto low = u16(at);
    const auto high = u16(at + 2);
    if (!low || !high) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*low) | static_cast<std::uint32_t>(*high) << 16;
}

// The first byte is the length. 0xFF means a 16-bit length follows, so FF 2C 01 announces 300
// bytes starting at at + 3. The result is nullopt when the length or the content runs past the
// end. The span returned points into the same bytes the reader was built on.
std::optional<std::span<const std::uint8_t>> WireReader::cstruct(std::size_t at) const {
    const auto length = u8(at);
    if (!length) {
        return std::nullopt;
    }
    std::size_t start = at + 1;
    std::size_t size = *length;
    if (*length == 0xFF) {
        const auto long_length = u16(at + 1);
        if (!long_length) {
            return std::nullopt;
        }
        start = at + 3;
        size = *long_length;
    }
    if (start > bytes_.size() || bytes_.size() - start < size) {
        return std::nullopt;
    }
    return bytes_.subspan(start, size);
}

void put_u8(Bytes& out, std::uint8_t value) {
    out.push_back(value);
}

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value));
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
}

void put_cstruct(Bytes& out, std::span<const std::uint8_t> content) {
    // Always writes the one-byte length form. Content longer than kMaxShortStruct is cut to that
    // size.
    const std::size_t size = std::min(content.size(), kMaxShortStruct);
    out.push_back(static_cast<std::uint8_t>(size));
    out.insert(out.end(), content.begin(), content.begin() + static_cast<std::ptrdiff_t>(size));
}

Bytes capi_message(std::uint16_t applid, Command command, Subcommand sub, std::uint16_t number,
                   std::span<const std::uint8_t> params) {
    Bytes message;
    message.reserve(kHeaderLength + params.size());
    // The length field counts the header plus the parameters, truncated to 16 bits.
    put_u16(message, static_cast<std::uint16_t>(kHeaderLength + params.size()));
    put_u16(message, applid);
    put_u8(message, static_cast<std::uint8_t>(command));
    put_u8(message, static_cast<std::uint8_t>(sub));
    put_u16(message, number);
    message.insert(message.end(), params.begin(), params.end());
    return message;
}

// Frame layout: the type byte, the payload size as a little-endian 16-bit value, then the payload.
Bytes message_frame(std::span<const std::uint8_t> payload) {
    Bytes frame;
    frame.reserve(3 + payload.size());
    put_u8(frame, kFrameType);
    put_u16(frame, static_cast<std::uint16_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

Bytes control_reply_frame(std::span<const std::uint8_t> body) {
    Bytes frame;
    put_u8(frame, kFrameType);
    // Here the size takes a single byte. Bodies from control_body are 18 bytes plus the extra
    // bytes, 82 for a profile reply.
    put_u8(frame, static_cast<std::uint8_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}

namespace {

// The control reply body: a CONF-like header, the function, Info at 16 and
// anything after it. libcapi20 reads only the ApplID, Info and the profile.
Bytes control_body(std::uint16_t applid, std::uint16_t number, ControlFunction function,
                   std::uint16_t info, std::span<const std::uint8_t> extra) {
    // Layout: header 0–7, a word 2 at 8–9, a byte at 10, function 11–12, zeros 13–15, Info 16–17,
    // then the extra bytes. The byte at 10 counts the bytes from offset 11 to the end, so it is 7
    // for a register reply (total 18) and 71 for a profile reply (total 82).
    constexpr std::size_t kBodyBeforeExtra = 18;
    const std::size_t total = kBodyBeforeExtra + extra.size();
    Bytes body;
    put_u16(body, static_cast<std::uint16_t>(total));
    put_u16(body, applid);
    put_u8(body, static_cast<std::uint8_t>(Command::kControl));
    put_u8(body, static_cast<std::uint8_t>(Subcommand::kConf));
    put_u16(body, number);
    put_u16(body, 2);
    put_u8(body, static_cast<std::uint8_t>(total - kControlFunctionAt));
    put_u16(body, static_cast<std::uint16_t>(function));
    put_u8(body, 0);
    put_u16(body, 0);
    put_u16(body, info);
    body.insert(body.end(), extra.begin(), extra.end());
    return body;
}

}  // namespace

Bytes register_reply(std::uint16_t applid, std::uint16_t number, std::uint16_t info) {
    return control_body(applid, number, ControlFunction::kRegister, info, {});
}

Bytes profile_reply(std::uint16_t number, std::uint16_t info,
                    std::span<const std::uint8_t, 64> profile) {
    return control_body(0, number, ControlFunction::kGetProfile, info, profile);
}

// Controller 0 gets only the number of controllers, and a controller number above that gets an
// all-zero profile. Otherwise the B-channel count and the option masks follow. The head is at most
// 20 bytes, and the rest of the 64 stays zero.
std::array<std::uint8_t, 64> adapter_profile(int controller, int controllers, int b_channels) {
    std::array<std::uint8_t, 64> profile{};
    if (controller < 0 || controller > controllers) {
        return profile;
    }
    Bytes head;
    put_u16(head, static_cast<std::uint16_t>(controllers));
    if (controller > 0) {
        put_u16(head, static_cast<std::uint16_t>(b_channels));
        put_u32(head, 0x00000001);  // global options: internal controller
        put_u32(head, 0x00000003);  // B1: 64 kbit/s HDLC and transparent
        put_u32(head, 0x00000003);  // B2: X.75 and transparent
        put_u32(head, 0x00000001);  // B3: transparent
    }
    std::copy(head.begin(), head.end(), profile.begin());
    return profile;
}

// Returns nullopt unless the length and the address can be read and the subcommand is REQ. A
// readable address means the message has at least 12 bytes, so the ApplID, command and number read
// below are present as well.
std::optional<Bytes> confirmation_for(std::span<const std::uint8_t> request) {
    const WireReader in(request);
    const auto length = in.u16(kLengthAt);
    const auto applid = in.u16(kApplIdAt);
    const auto command = in.u8(kCommandAt);
    const auto sub = in.u8(kSubcommandAt);
    const auto number = in.u16(kNumberAt);
    const auto address = in.u32(kAddressAt);
    if (!length || !address || sub != static_cast<std::uint8_t>(Subcommand::kReq)) {
        return std::nullopt;
    }
    const auto cmd = static_cast<Command>(*command);
    if (cmd == Command::kManufacturer) {
        // Both manufacturer forms are echoed as they came.
        const std::size_t size = std::min<std::size_t>(*length, request.size());
        Bytes conf(request.begin(), request.begin() + static_cast<std::ptrdiff_t>(size));
        conf[kSubcommandAt] = static_cast<std::uint8_t>(Subcommand::kConf);
        conf[kLengthAt] = static_cast<std::uint8_t>(size);
        conf[kLengthAt + 1] = static_cast<std::uint8_t>(size >> 8);
        return conf;
    }
    Bytes params;
    // Every other confirmation starts by echoing the request's address.
    put_u32(params, *address);
    if (cmd == Command::kListen) {
        put_u16(params, kInfoOk);
    } else if (cmd == Command::kDataB3) {
        // Offset 18 is where describe_message reads the DataHandle of a DATA_B3 request. When it
        // is missing, 0 is echoed instead.
        put_u16(params, in.u16(18).value_or(0));  // DataHandle
        put_u16(params, kInfoNotSupportedInState);
    } else if (cmd == Command::kFacility) {
        put_u16(params, kInfoNotSupportedInState);
        put_u16(params, in.u16(kFirstParamAt).value_or(0));  // FacilitySelector
        put_u8(params, 0);
    } else {
        put_u16(params, kInfoNotSupportedInState);
    }
    return capi_message(*applid, cmd, Subcommand::kConf, *number, params);
}

Bytes manufacturer_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t controller,
                              std::uint32_t manu_id, std::span<const std::uint8_t> manu_data) {
    Bytes params;
    put_u32(params, controller);
    put_u32(params, manu_id);
    put_u32(params, 0);  // Class
    put_u32(params, 1);  // Function
    put_cstruct(params, manu_data);
    return capi_message(applid, Command::kManufacturer, Subcommand::kInd, number, params);
}

Bytes avm_trace_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t controller,
                           TraceType type, std::span<const std::uint8_t> frame) {
    // The frame is first cut to kMaxTraceFrame. put_cstruct then cuts the whole ManuData,
    // including the two leading bytes, to kMaxShortStruct.
    Bytes manu_data;
    put_u8(manu_data, 0);  // not examined by the monitor
    put_u8(manu_data, static_cast<std::uint8_t>(type));
    manu_data.insert(
        manu_data.end(), frame.begin(),
        frame.begin() + static_cast<std::ptrdiff_t>(std::min(frame.size(), kMaxTraceFrame)));
    return manufacturer_indication(applid, number, controller, kManuIdAvm, manu_data);
}

namespace {

// Returns a view of the string's own bytes, valid only as long as text is.
std::span<const std::uint8_t> text_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

Bytes connect_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t plci,
                         std::uint16_t cip, std::string_view called, std::string_view calling) {
    constexpr std::uint8_t kCalledPlan = 0x80;    // unknown type, ISDN numbering plan
    constexpr std::uint8_t kCallingPlan = 0x00;   // unknown type, unknown plan
    constexpr std::uint8_t kPresentation = 0x80;  // presentation allowed, network provided
    Bytes params;
    put_u32(params, plci);
    put_u16(params, cip);
    // The called number is the plan byte plus the digits as ASCII, so "123" gives the struct 04 80
    // 31 32 33. An empty number gives an empty struct, a single zero byte, without the plan byte.
    Bytes called_number{kCalledPlan};
    if (!called.empty()) {
        const auto digits = text_bytes(called);
        called_number.insert(called_number.end(), digits.begin(), digits.end());
    }
    put_cstruct(params, called.empty() ? Bytes{} : called_number);
    Bytes calling_number{kCallingPlan, kPresentation};
    if (!calling.empty()) {
        const auto digits = text_bytes(calling);
        calling_number.insert(calling_number.end(), digits.begin(), digits.end());
    }
    put_cstruct(params, calling.empty() ? Bytes{} : calling_number);
    // Called and calling subaddress, BC, LLC, HLC, additional info: empty.
    for (int i = 0; i < 6; ++i) {
        put_u8(params, 0);
    }
    return capi_message(applid, Command::kConnect, Subcommand::kInd, number, params);
}

Bytes disconnect_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t plci,
                            std::uint16_t reason) {
    Bytes params;
    put_u32(params, plci);
    put_u16(params, reason);
    return capi_message(applid, Command::kDisconnect, Subcommand::kInd, number, params);
}

Bytes info_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t address,
                      std::uint16_t info_number, std::span<const std::uint8_t> element) {
    Bytes params;
    put_u32(params, address);
    put_u16(params, info_number);
    put_cstruct(params, element);
    return capi_message(applid, Command::kInfo, Subcommand::kInd, number, params);
}

Bytes data_b3_indication(std::uint16_t applid, std::uint16_t number, std::uint32_t ncci,
                         std::uint16_t handle, std::span<const std::uint8_t> data) {
    Bytes params;
    put_u32(params, ncci);
    put_u32(params, 0);  // Data: the library points it at the bytes after the message
    put_u16(params, static_cast<std::uint16_t>(data.size()));
    put_u16(params, handle);
    put_u16(params, 0);  // Flags
    // The payload is appended after the message. The length field counts only the header and the
    // parameters, not these bytes.
    Bytes message = capi_message(applid, Command::kDataB3, Subcommand::kInd, number, params);
    message.insert(message.end(), data.begin(), data.end());
    return message;
}

// Bytes print in uppercase hex separated by single blanks, so {0x00, 0x8B, 0x7F} gives "00 8B 7F";
// an empty span gives an empty string.
std::string hex_bytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += byte;
    }
    return text;
}

std::string describe_message(std::span<const std::uint8_t> message) {
    const WireReader in(message);
    std::string line;
    const auto command = in.u8(kCommandAt);
    const auto sub = in.u8(kSubcommandAt);
    // A message shorter than the header prints as SHORT with only the raw bytes. The command and
    // subcommand read above are used only in the other branches.
    if (message.size() < kHeaderLength) {
        line = "SHORT";
    } else if (command == static_cast<std::uint8_t>(Command::kControl) &&
               sub == static_cast<std::uint8_t>(Subcommand::kReq)) {
        line = describe_control(in);
    } else {
        // Command 0x02 with subcommand 0x82 gives "CONNECT_IND", and unknown codes fall back to
        // the CMD_ or SUB_ form.
        line = code_text(kCommandNames, *command, "CMD_") + "_" +
               code_text(kSubcommandNames, *sub, "SUB_");
        add_number(line, "appl", in.u16(kApplIdAt));
        add_number(line, "num", in.u16(kNumberAt));
        add_number(line, "addr", in.u32(kAddressAt), 8);
        const auto cmd = static_cast<Command>(*command);
        const auto subcommand = static_cast<Subcommand>(*sub);
        if (cmd == Command::kManufacturer) {
            const auto id = in.u32(kManuIdAt);
            if (id) {
                line += " manuid=" + manu_id_text(*id);
            }
            // The comparison is false when the ManuID could not be read, so such a message is
            // described in the full form.
            if (id == kManuIdScb) {
                add_struct(line, "manudata", in, kShortManuDataAt);
            } else {
                add_number(line, "class", in.u32(kClassAt));
                add_number(line, "function", in.u32(kFunctionAt));
                add_struct(line, "manudata", in, kManuDataAt);
            }
        } else if (cmd == Command::kListen && subcommand == Subcommand::kReq) {
            add_number(line, "infomask", in.u32(kFirstParamAt), 8);
            add_number(line, "cipmask", in.u32(kFirstParamAt + 4), 8);
            add_number(line, "cipmask2", in.u32(kFirstParamAt + 8), 8);
        } else if (cmd == Command::kConnect && subcommand == Subcommand::kResp) {
            add_number(line, "reject", in.u16(kFirstParamAt));
        } else if (cmd == Command::kConnectB3 && subcommand == Subcommand::kResp) {
            add_number(line, "reject", in.u16(kFirstParamAt));
        } else if (cmd == Command::kDataB3 && subcommand == Subcommand::kResp) {
            add_number(line, "datahandle", in.u16(kFirstParamAt), 4);
        } else if (cmd == Command::kDataB3 && subcommand == Subcommand::kReq) {
            add_number(line, "datalength", in.u16(16));
            add_number(line, "datahandle", in.u16(18), 4);
            add_number(line, "flags", in.u16(20), 4);
        }
    }
    // The raw hex is always appended, for SHORT lines as well.
    line += " raw=";
    line += hex_bytes(message);
    return line;
}

}  // namespace vorlund::tools::linesim
