// CAPI messages as an adapter might hand them over, their length fields
// lying or not, through the monitor's receive (libcapi20's capi_message2cmsg
// on the monitor's zero-padded copy) and take_trace_frame: the copy holds
// exactly the message's bytes with zeros after them (none left from an
// earlier, longer message), every struct the library decoded starts inside
// the copy, and a trace frame lies inside the message.
//
// Input: messages until the end, each 2 bytes of length and its bytes.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capi/capi_codes.h"
#include "capi/capi_library.h"
#include "capi/capi_messages.h"
#include "capi/capi_operations.h"
#include "capi/trace_format.h"
#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"

namespace vorlund::fuzz {
namespace {

using capi::CapiOperations;

// The receive copy: the decoder keeps its read position in 16 bits and
// reads at most eight bytes there.
constexpr std::size_t kDecodeReach = 0x10000 + 8;
constexpr std::size_t kHeaderLength = 8;

// An adapter that has one message for each fetch, each in a buffer of
// exactly its size; the message utilities are libcapi20's.
class OneMessageCapi final : public CapiOperations {
  public:
    explicit OneMessageCapi(capi::CapiLibrary& library) : library_(library) {}

    void queue(std::span<const std::uint8_t> message) {
        message_ = std::make_unique<std::uint8_t[]>(message.size());
        std::copy(message.begin(), message.end(), message_.get());
        size_ = message.size();
        queued_ = true;
    }

    std::uint32_t CAPI_GET_MESSAGE(std::uint32_t, std::span<const std::uint8_t>& message) override {
        if (!queued_) {
            return capi::kCapiQueueEmpty;
        }
        queued_ = false;
        message = {message_.get(), size_};
        return capi::kCapiOk;
    }
    unsigned capi_message2cmsg(_cmsg& record, std::uint8_t* message) override {
        return library_.capi_message2cmsg(record, message);
    }

    std::uint32_t CAPI_REGISTER(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t& appl_id) override {
        appl_id = 1;
        return capi::kCapiOk;
    }
    std::uint32_t CAPI_RELEASE(std::uint32_t) override { return capi::kCapiOk; }
    std::uint32_t CAPI_PUT_MESSAGE(std::uint32_t, std::uint8_t*) override { return capi::kCapiOk; }
    std::uint32_t CAPI_WAIT_FOR_SIGNAL(std::uint32_t) override { return capi::kCapiOk; }
    std::string CAPI_GET_MANUFACTURER() override { return "AVM Berlin"; }
    std::uint32_t CAPI_GET_VERSION(capi::CapiVersion&) override { return capi::kCapiOk; }
    std::uint32_t CAPI_GET_PROFILE(capi::CapiProfile&, std::uint32_t) override {
        return capi::kCapiOk;
    }
    std::uint32_t CAPI_INSTALLED() override { return capi::kCapiOk; }
    std::string CAPI_GET_SERIAL_NUMBER() override { return "0"; }
    unsigned capi_cmsg_header(_cmsg& record, std::uint32_t appl_id, std::uint8_t command,
                              std::uint8_t subcommand, std::uint16_t message_number,
                              std::uint32_t address) override {
        return library_.capi_cmsg_header(record, appl_id, command, subcommand, message_number,
                                         address);
    }
    unsigned capi_cmsg2message(_cmsg& record, std::uint8_t* message) override {
        return library_.capi_cmsg2message(record, message);
    }

  private:
    capi::CapiLibrary& library_;
    std::unique_ptr<std::uint8_t[]> message_;
    std::size_t size_ = 0;
    bool queued_ = false;
};

capi::CapiLibrary& libcapi20() {
    static capi::CapiLibrary library;
    if (!library.loaded()) {
        const capi::LoadResult result = library.load(capi::LibrarySearch::from_process());
        check(result.status == capi::LoadStatus::loaded, "libcapi20 cannot be loaded");
    }
    return library;
}

// A struct the decoder set: where it starts and its length byte (or 0xFF and
// two length bytes) lie inside the receive copy. Its contents may claim more
// than is there; nobody reads them by that length.
void check_struct(const std::uint8_t* field, const std::uint8_t* copy) {
    if (field == nullptr) {
        return;
    }
    const std::uint8_t* end = copy + kDecodeReach;
    check(field >= copy && field < end, "a decoded struct starts outside the receive copy");
    check(field[0] != 0xFF || end - field >= 3,
          "a decoded struct's long length lies outside the receive copy");
}

void check_structs(const _cmsg& r, const std::uint8_t* copy) {
    for (const std::uint8_t* field : {r.B1configuration,
                                      r.B2configuration,
                                      r.B3configuration,
                                      r.BC,
                                      r.BChannelinformation,
                                      r.CalledPartyNumber,
                                      r.CalledPartySubaddress,
                                      r.CallingPartyNumber,
                                      r.CallingPartySubaddress,
                                      r.ConnectedNumber,
                                      r.ConnectedSubaddress,
                                      r.FacilityConfirmationParameter,
                                      r.Facilitydataarray,
                                      r.FacilityIndicationParameter,
                                      r.FacilityRequestParameter,
                                      r.FacilityResponseParameters,
                                      r.Globalconfiguration,
                                      r.HLC,
                                      r.InfoElement,
                                      r.Keypadfacility,
                                      r.LLC,
                                      r.ManuData,
                                      r.NCPI,
                                      r.Useruserdata,
                                      r.SendingComplete}) {
        check_struct(field, copy);
    }
}

void receive(capi::CapiMessenger& messenger, OneMessageCapi& adapter,
             std::span<const std::uint8_t> message, std::size_t& previous_length) {
    adapter.queue(message);
    _cmsg record{};
    const std::uint32_t info = messenger.Receive(record, 1);
    if (info != capi::kCapiOk) {
        check(info != capi::kCapiQueueEmpty, "a queued message reported as no message");
        return;
    }
    const auto raw = messenger.raw_message();
    const std::size_t claimed = message[0] | (std::size_t{message[1]} << 8);
    check(raw.size() == std::min(claimed, message.size()) && raw.size() >= kHeaderLength,
          "the received copy is not as long as the message really is");
    check(std::equal(raw.begin(), raw.end(), message.begin()),
          "the received copy differs from the message");
    for (std::size_t at = raw.size(); at < std::max(previous_length, raw.size()); ++at) {
        check(raw.data()[at] == 0, "bytes of an earlier message left behind the copy");
    }
    previous_length = raw.size();
    check(record.Command == message[4] && record.Subcommand == message[5],
          "the decoded record names another message");
    check_structs(record, raw.data());

    const auto frame = capi::take_trace_frame(record, raw);
    if (!frame) {
        check(record.Command != capi::kManufacturer ||
                  (record.ManuID != capi::kManuIdAvm && record.ManuID != capi::kManuIdScb),
              "a trace indication of a known ManuID gave no frame");
        return;
    }
    check(record.Command == capi::kManufacturer, "a frame taken from another message");
    check(frame->controller == record.adr.adrController, "a frame of another controller");
    if (!frame->bytes.empty()) {
        check(frame->bytes.data() >= raw.data() &&
                  frame->bytes.data() + frame->bytes.size() <= raw.data() + raw.size(),
              "a trace frame outside the message");
    }
    check(frame->marks.has_value() == (record.ManuID == capi::kManuIdAvm),
          "trace marks given for a ManuID that has none, or missing");
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    return fuzz::guarded([&] {
        fuzz::OneMessageCapi adapter(fuzz::libcapi20());
        capi::CapiMessenger messenger(adapter);
        fuzz::ByteReader in(data, size);
        std::size_t previous_length = 0;
        while (!in.empty()) {
            fuzz::receive(messenger, adapter, in.bytes(in.u16()), previous_length);
        }
    });
}
