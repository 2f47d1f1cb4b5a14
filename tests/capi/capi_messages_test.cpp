/*
 * Checks how CapiMessenger builds outgoing CAPI messages byte by byte and how Receive decodes
 * incoming ones, together with take_trace_frame, which pulls trace frames out of MANUFACTURER
 * indications. Outgoing messages are captured by FakeCapi in `sent` and `sent_appl_ids`. Incoming
 * ones are queued in `capi.queue` and fetched one at a time through `receive`. Decoding relies on
 * the real libcapi20 utilities, so every test is skipped when the library cannot be loaded. The
 * malformed, empty-queue and lying-length cases require that refused or truncated input leaves
 * `record` and `raw_message()` untouched and is never read past its delivered bytes.
 */
#include "capi/capi_messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fake_capi.h"
#include "tests/support/bytes.h"
#include "tests/support/private_machine.h"

namespace vorlund::capi {
namespace {

using vorlund::testing::hex_bytes;
using Bytes = std::vector<std::uint8_t>;

// A message of the given bytes with its total length written in front.
Bytes with_length(Bytes body) {
    // The length field counts its own two bytes and is stored low byte first. A body of 27 bytes
    // therefore gets 29, written as 1D 00.
    const std::size_t length = body.size() + 2;
    body.insert(body.begin(),
                {static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)});
    return body;
}

Bytes append(Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
}

// MANUFACTURER_IND "AVM!" (full form) from controller 1, message number 7:
// ManuData = L, one byte not examined, trace type, frame.
Bytes avm_indication(std::uint8_t type, const Bytes& frame) {
    // L counts the unexamined byte, the type byte and the frame, but not L itself. A four-byte
    // frame gives L = 6. The header bytes take offsets 2 to 23 once the length is in front, so L
    // always lands at offset 24.
    Bytes manu = {static_cast<std::uint8_t>(frame.size() + 2), 0x00, type};
    return with_length(append(append(hex_bytes("01 00 FF 82 07 00 01 00 00 00 41 56 4D 21"
                                               "00 00 00 00 00 00 00 00"),
                                     manu),
                              frame));
}

// MANUFACTURER_IND " SCB" (short form) from controller 2, message number 9.
Bytes scb_indication(const Bytes& frame) {
    // The same layout in short form. Its shorter header puts L at offset 16, and the bytes AA and
    // BB fill the two positions the decoder does not look at.
    Bytes manu = {static_cast<std::uint8_t>(frame.size() + 2), 0xAA, 0xBB};
    return with_length(
        append(append(hex_bytes("01 00 FF 82 09 00 02 00 00 00 20 53 43 42"), manu), frame));
}

const Bytes kFrame = hex_bytes("02 01 01 00");  // SABME-sized, content does not matter here

class CapiMessagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Receive and the manufacturer messages depend on the library's encode and decode
        // functions, so without the library nothing here can pass.
        if (!capi.has_utilities()) {
            GTEST_SKIP() << "libcapi20.so.3 is not installed: no message utilities";
        }
    }

    const Bytes& last_sent() const { return capi.sent.back(); }

    // Fetches one queued message into `record`.
    std::uint32_t receive(Bytes message) {
        // The fake hands out exactly these bytes, so Receive sees precisely what the test built,
        // including any lying length field.
        capi.queue.push_back(std::move(message));
        // The second argument is the application id passed through to the fake's CAPI_GET_MESSAGE,
        // which ignores it.
        return messenger.Receive(record, 1);
    }

    vorlund::testing::PrivateMachine machine;
    testing::FakeCapi capi;
    // The messenger is declared after `capi`, so it is constructed after the fake it refers to.
    CapiMessenger messenger{capi};
    // Zero-initialised so that the memcmp comparisons of the whole struct, padding included, start
    // from known bytes.
    _cmsg record{};
};

TEST_F(CapiMessagesTest, TraceRequestsByteByByte) {
    // The fourth argument lands at bytes 8 to 11, the address field, and the second argument
    // selects the last two bytes of the message.
    messenger.manufacturer_req(TraceFormat::avm, true, 1, 1);
    EXPECT_EQ(last_sent(), hex_bytes("1D 00 01 00 FF 80 00 00 01 00 00 00 41 56 4D 21"
                                     "00 00 00 00 01 00 00 00 04 80 0C 00 00"));
    // Application id 0x0102 appears at bytes 2 to 3 as 02 01, low byte first. The message is three
    // bytes shorter than the full form above, at 0x1A instead of 0x1D.
    messenger.manufacturer_req(TraceFormat::avm, false, 0x0102, 8);
    EXPECT_EQ(last_sent(), hex_bytes("1A 00 02 01 FF 80 00 00 08 00 00 00 41 56 4D 21"
                                     "00 00 00 00 01 00 00 00 01 00"));
    // The short form: Class and Function (bytes 16 to 23) left out.
    messenger.manufacturer_req(TraceFormat::scb, true, 1, 1);
    // 0x13 is 19 bytes: the 8-byte header, the 4-byte address and ManuID, and three more bytes,
    // with the last one carrying the on/off flag.
    EXPECT_EQ(last_sent(), hex_bytes("13 00 01 00 FF 80 00 00 01 00 00 00 20 53 43 42 02 21 01"));
    messenger.manufacturer_req(TraceFormat::scb, false, 0x0203, 0x0A);
    EXPECT_EQ(last_sent(), hex_bytes("13 00 03 02 FF 80 00 00 0A 00 00 00 20 53 43 42 02 21 00"));
    // Each request must reach CAPI_PUT_MESSAGE under the application id it was built with.
    EXPECT_EQ(capi.sent_appl_ids, (std::vector<std::uint32_t>{1, 0x0102, 1, 0x0203}));
}

TEST_F(CapiMessagesTest, ScbResponseIsTheShortFormWithTheIndicationsNumberAndController) {
    messenger.manufacturer_resp(1, 0x1234, 0x00000003);
    // The message number 0x1234 is stored as 34 12 and the address 3 as 03 00 00 00. The message
    // ends in a single zero byte after the ManuID.
    EXPECT_EQ(last_sent(), hex_bytes("11 00 01 00 FF 83 34 12 03 00 00 00 20 53 43 42 00"));
}

TEST_F(CapiMessagesTest, ListenRequestAtShutdown) {
    // The expected bytes put application id 1 at bytes 2 to 3 and the value 2 in the address
    // field. Every field after AA 01 is zero.
    messenger.listen_req(1, 2, 0);
    EXPECT_EQ(last_sent(), hex_bytes("1A 00 01 00 05 80 00 00 02 00 00 00 AA 01 00 00"
                                     "00 00 00 00 00 00 00 00 00 00"));
}

TEST_F(CapiMessagesTest, ResponsesWithoutParameters) {
    struct Case {
        // All five response builders share this signature, so they can be driven by one pointer to
        // member.
        std::uint32_t (CapiMessenger::*build)(std::uint32_t, std::uint16_t, std::uint32_t);
        std::uint8_t command;
    };
    const Case cases[] = {
        {&CapiMessenger::connect_active_resp, 0x03}, {&CapiMessenger::disconnect_resp, 0x04},
        {&CapiMessenger::info_resp, 0x08},           {&CapiMessenger::connect_b3_active_resp, 0x83},
        {&CapiMessenger::disconnect_b3_resp, 0x84},
    };
    for (const auto& c : cases) {
        (messenger.*c.build)(1, 0x0506, 0x00010201);
        Bytes expected = hex_bytes("0C 00 01 00 00 83 06 05 01 02 01 00");
        // The five responses differ only in the command byte at offset 4; the subcommand, number,
        // address and length are the same for all.
        expected[4] = c.command;
        EXPECT_EQ(last_sent(), expected) << int(c.command);
    }
}

TEST_F(CapiMessagesTest, ResponsesWithParameters) {
    messenger.connect_b3_resp(1, 0x0021, 0x00010101);
    EXPECT_EQ(last_sent(), hex_bytes("0F 00 01 00 82 83 21 00 01 01 01 00 00 00 00"));
    messenger.data_b3_resp(1, 0x0022, 0x00010101, 0x4242);
    EXPECT_EQ(last_sent(), hex_bytes("0E 00 01 00 86 83 22 00 01 01 01 00 42 42"));

    // CONNECT_RESP rejects the call; its composed empty parameters come
    // from the library, so it is read back through the library.
    messenger.connect_resp(1, 0x0033, 0x00000101);
    // The message is copied because capi_message2cmsg takes a non-const pointer while last_sent
    // returns a const reference.
    Bytes sent = last_sent();
    _cmsg decoded{};
    capi.capi_message2cmsg(decoded, sent.data());
    EXPECT_EQ(decoded.Command, 0x02);
    EXPECT_EQ(decoded.Subcommand, 0x83);
    EXPECT_EQ(decoded.Messagenumber, 0x0033);
    EXPECT_EQ(decoded.adr.adrPLCI, 0x00000101U);
    // Reject is the one parameter checked, because its value is the one thing that distinguishes
    // this response from a default.
    EXPECT_EQ(decoded.Reject, 2);
}

TEST_F(CapiMessagesTest, ReceiveDecodesAndKeepsTheRawMessage) {
    const Bytes data_b3_ind = hex_bytes(
        "16 00 01 00 86 82 0D 00 01 01 01 00 00 00 00 00 03 00 "
        "44 33 00 00");
    // 0x16 is 22 bytes: an 8-byte header followed by 14 parameter bytes, ending in the data handle
    // 44 33.
    ASSERT_EQ(receive(data_b3_ind), kCapiOk);
    EXPECT_EQ(record.Command, 0x86);
    EXPECT_EQ(record.Subcommand, 0x82);
    EXPECT_EQ(record.Messagenumber, 0x000D);
    EXPECT_EQ(record.adr.adrNCCI, 0x00010101U);
    EXPECT_EQ(record.DataHandle, 0x3344);
    // raw_message must still hold the exact delivered bytes after decoding, because
    // take_trace_frame reads the short form from it.
    const auto raw = messenger.raw_message();
    EXPECT_EQ(Bytes(raw.begin(), raw.end()), data_b3_ind);
}

TEST_F(CapiMessagesTest, EmptyQueueLeavesRecordAndMessageAsTheyWere) {
    ASSERT_EQ(receive(avm_indication(4, kFrame)), kCapiOk);
    // A successful message is received first so that both the record and the raw message hold
    // non-zero content that a later change would show.
    const _cmsg before = record;
    const Bytes raw_before(messenger.raw_message().begin(), messenger.raw_message().end());

    EXPECT_EQ(messenger.Receive(record, 1), kCapiQueueEmpty);
    // Comparing bytes rather than fields also catches a partial overwrite of any field this test
    // does not name.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    EXPECT_EQ(Bytes(messenger.raw_message().begin(), messenger.raw_message().end()), raw_before);
}

TEST_F(CapiMessagesTest, MalformedMessagesAreRefusedAndChangeNothing) {
    ASSERT_EQ(receive(avm_indication(4, kFrame)), kCapiOk);
    const _cmsg before = record;
    const Bytes raw_before(messenger.raw_message().begin(), messenger.raw_message().end());
    // A header is 8 bytes. Both the first case, which delivers 5, and the second, which claims 7,
    // must fail before any field is copied.
    const Bytes refused[] = {
        hex_bytes("08 00 01 00 FF"),                       // shorter than a header
        hex_bytes("07 00 01 00 02 82 01 00 00 00"),        // claims less than a header
        hex_bytes("0C 00 01 00 20 82 01 00 01 00 00 00"),  // no such command
        hex_bytes("0C 00 01 00 02 84 01 00 01 00 00 00"),  // no such subcommand
        hex_bytes("0C 00 01 00 05 82 01 00 01 00 00 00"),  // LISTEN has no indication
    };
    for (const auto& message : refused) {
        // Each refusal is checked against the state left by the last good message, so one bad
        // message must not corrupt the state for the next.
        EXPECT_EQ(receive(message), kCapiIllegalMessage);
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
        EXPECT_EQ(Bytes(messenger.raw_message().begin(), messenger.raw_message().end()),
                  raw_before);
    }
}

TEST_F(CapiMessagesTest, EveryCapiMessageDecodesFromABareHeader) {
    // Parameters missing altogether: the decoder must not leave our copy.
    const std::pair<std::uint8_t, std::uint8_t> messages[] = {
        {0x01, 0x80}, {0x02, 0x80}, {0x02, 0x81}, {0x02, 0x82}, {0x02, 0x83},
        {0x03, 0x82}, {0x04, 0x82}, {0x05, 0x81}, {0x08, 0x82}, {0x41, 0x81},
        {0x80, 0x82}, {0x82, 0x82}, {0x83, 0x82}, {0x84, 0x82}, {0x86, 0x81},
        {0x86, 0x82}, {0x87, 0x82}, {0x88, 0x82}, {0xFF, 0x81}, {0xFF, 0x82}};
    for (const auto& [command, subcommand] : messages) {
        // The length field says 8, exactly the header, so every parameter the decoder wants is
        // absent.
        EXPECT_EQ(receive({0x08, 0x00, 0x01, 0x00, command, subcommand, 0x01, 0x00}), kCapiOk);
        EXPECT_EQ(record.Command, command);
        // The kept raw copy is bounded by the 8 delivered bytes, not by what the decoder may
        // expect to follow.
        EXPECT_EQ(messenger.raw_message().size(), 8U);
    }
}

TEST_F(CapiMessagesTest, AvmTraceTypesSetMarkAndLocalFlag) {
    struct Case {
        std::uint8_t type;
        char mark;
        bool local;
    };
    for (const Case c :
         {Case{4, '>', false}, Case{2, '<', false}, Case{8, '<', true}, Case{0, '<', false}}) {
        ASSERT_EQ(receive(avm_indication(c.type, kFrame)), kCapiOk);
        const auto frame = take_trace_frame(record, messenger.raw_message());
        ASSERT_TRUE(frame.has_value());
        // The controller comes from the address field, which avm_indication fills with 1.
        EXPECT_EQ(frame->controller, 1U);
        EXPECT_EQ(Bytes(frame->bytes.begin(), frame->bytes.end()), kFrame);
        ASSERT_TRUE(frame->marks.has_value());
        EXPECT_EQ(frame->marks->trace_mark, c.mark) << int(c.type);
        EXPECT_EQ(frame->marks->frame_sent_locally, c.local) << int(c.type);
    }
}

TEST_F(CapiMessagesTest, ScbFrameComesFromTheRawShortForm) {
    const Bytes frame = hex_bytes("02 FF 03 08 01 05 05");
    ASSERT_EQ(receive(scb_indication(frame)), kCapiOk);
    const auto taken = take_trace_frame(record, messenger.raw_message());
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->controller, 2U);
    EXPECT_EQ(Bytes(taken->bytes.begin(), taken->bytes.end()), frame);
    // Short-form frames carry no type byte, so no marks are produced for them.
    EXPECT_FALSE(taken->marks.has_value());
}

TEST_F(CapiMessagesTest, OtherManufacturersAndMessagesCarryNoFrame) {
    Bytes other = avm_indication(4, kFrame);
    // Offset 12 is the first ManuID byte, so 'X' turns the manufacturer into one that
    // take_trace_frame ignores.
    other[12] = 'X';
    ASSERT_EQ(receive(other), kCapiOk);
    EXPECT_FALSE(take_trace_frame(record, messenger.raw_message()).has_value());

    // The right ManuID in a message that is no MANUFACTURER message.
    _cmsg not_manufacturer{};
    // Command 0x08 differs from the FF in the indications, so take_trace_frame checks the command
    // as well as the ManuID.
    not_manufacturer.Command = 0x08;
    not_manufacturer.ManuID = kManuIdAvm;
    const Bytes raw = avm_indication(4, kFrame);
    EXPECT_FALSE(take_trace_frame(not_manufacturer, raw).has_value());
}

// The frame taken from `message` both through Receive and straight from
// the exact bytes (so a read past them shows under the address sanitizer).
struct Taken {
    Bytes through_receive;
    Bytes direct;
};

TEST_F(CapiMessagesTest, LyingLengthsAreNeverReadPastTheMessage) {
    // Each message is taken twice: once from the messenger's kept copy and once from the caller's
    // vector, which is exactly sized. Both results must agree.
    const auto take = [&](const Bytes& message) {
        Taken taken;
        EXPECT_EQ(receive(message), kCapiOk);
        if (auto f = take_trace_frame(record, messenger.raw_message())) {
            taken.through_receive.assign(f->bytes.begin(), f->bytes.end());
        }
        if (auto f = take_trace_frame(record, message)) {
            taken.direct.assign(f->bytes.begin(), f->bytes.end());
        }
        EXPECT_EQ(taken.through_receive, taken.direct);
        return taken.direct;
    };

    // ManuData claims 0xFE bytes; the message ends after three frame bytes.
    Bytes avm = avm_indication(4, hex_bytes("01 02 03"));
    // This sets ManuData L to 0xFE, far beyond the three frame bytes that are present.
    avm[24] = 0xFE;
    EXPECT_EQ(take(avm), hex_bytes("01 02 03"));

    // The length field claims more than CAPI delivered, and less.
    Bytes longer = avm_indication(4, hex_bytes("01 02 03"));
    // The length field claims 200 bytes while only 28 were delivered. The frame and the kept copy
    // must both stop at the delivered end.
    longer[0] = 0xC8;
    EXPECT_EQ(take(longer), hex_bytes("01 02 03"));
    EXPECT_EQ(messenger.raw_message().size(), longer.size());
    Bytes shorter = avm_indication(4, hex_bytes("01 02 03 04 05"));
    // The full message would be 32 bytes. A length of 29 ends the message after the header (24), L
    // (1) and four ManuData bytes, so only 01 02 of the frame remain.
    shorter[0] = 29;  // ManuData says 7, the message keeps four of them
    EXPECT_EQ(take(shorter), hex_bytes("01 02"));

    // Cut before ManuData, or with ManuData too short for a frame.
    Bytes headless = avm_indication(4, kFrame);
    // Cut and relabelled to 24 bytes, the message ends where L would start.
    headless.resize(24);
    headless[0] = 24;
    EXPECT_EQ(take(headless), Bytes{});
    for (std::uint8_t length : {0, 1, 2}) {
        // L values of 0 to 2 leave no room for frame bytes after the unexamined byte and the type
        // byte.
        Bytes tiny = avm_indication(8, kFrame);
        tiny[24] = length;
        EXPECT_EQ(take(tiny), Bytes{}) << int(length);
    }

    Bytes scb = scb_indication(hex_bytes("0A 0B"));
    // Offset 16 is L in the short form, and 0xC8 claims far more than the two bytes that follow.
    scb[16] = 0xC8;
    EXPECT_EQ(take(scb), hex_bytes("0A 0B"));
    Bytes scb_cut = scb_indication(Bytes{});
    // 17 bytes keep L but nothing after it.
    scb_cut.resize(17);
    scb_cut[0] = 17;
    EXPECT_EQ(take(scb_cut), Bytes{});
}

}  // namespace
}  // namespace vorlund::capi
