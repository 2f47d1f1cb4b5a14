#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "capi/capi_library.h"
#include "capi/capi_operations.h"

namespace vorlund::capi::testing {

// An adapter in the test process: the ten CAPI operations answer from the
// fields below and record what they were given. The message utilities are
// the real ones of libcapi20 when it can be loaded (`has_utilities()`).
class FakeCapi final : public CapiOperations {
  public:
    FakeCapi() {
        utilities_ = std::make_unique<CapiLibrary>();
        utilities_->load(LibrarySearch::from_process());
    }

    // Without libcapi20 the utilities answer 0x1009 and build nothing.
    bool has_utilities() const { return utilities_->loaded(); }

    // What the adapter reports.
    std::uint32_t installed = kCapiOk;
    std::uint32_t version_result = kCapiOk;
    CapiVersion version{2, 0, 0x31, 0x12};
    std::string manufacturer = "AVM Berlin";
    std::map<std::uint32_t, CapiProfile> profiles;
    // Messages waiting to be fetched, each exactly as many bytes as given.
    std::deque<std::vector<std::uint8_t>> queue;
    // Every message put, as many bytes as its length field says.
    std::vector<std::vector<std::uint8_t>> sent;
    std::vector<std::uint32_t> sent_appl_ids;

    void set_controllers(int count, int b_channels_each) {
        profiles[0] = profile(count, 0);
        for (int c = 1; c <= count; ++c) {
            profiles[static_cast<std::uint32_t>(c)] = profile(0, b_channels_each);
        }
    }

    static CapiProfile profile(int controllers, int b_channels) {
        CapiProfile p{};
        p[0] = static_cast<std::uint8_t>(controllers);
        p[1] = static_cast<std::uint8_t>(controllers >> 8);
        p[2] = static_cast<std::uint8_t>(b_channels);
        p[3] = static_cast<std::uint8_t>(b_channels >> 8);
        return p;
    }

    std::uint32_t CAPI_REGISTER(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                std::uint32_t& appl_id) override {
        appl_id = 1;
        return kCapiOk;
    }
    std::uint32_t CAPI_RELEASE(std::uint32_t) override { return kCapiOk; }
    std::uint32_t CAPI_PUT_MESSAGE(std::uint32_t appl_id, std::uint8_t* message) override {
        const std::size_t length = message[0] | (message[1] << 8);
        sent.emplace_back(message, message + length);
        sent_appl_ids.push_back(appl_id);
        return kCapiOk;
    }
    std::uint32_t CAPI_GET_MESSAGE(std::uint32_t, std::span<const std::uint8_t>& message) override {
        if (queue.empty()) {
            return kCapiQueueEmpty;
        }
        // The message handed out stays valid until the next call.
        current_ = std::move(queue.front());
        queue.pop_front();
        message = current_;
        return kCapiOk;
    }
    std::uint32_t CAPI_WAIT_FOR_SIGNAL(std::uint32_t) override { return kCapiOk; }
    std::string CAPI_GET_MANUFACTURER() override { return manufacturer; }
    std::uint32_t CAPI_GET_VERSION(CapiVersion& v) override {
        v = version;
        return version_result;
    }
    std::uint32_t CAPI_GET_PROFILE(CapiProfile& p, std::uint32_t controller) override {
        const auto it = profiles.find(controller);
        if (it == profiles.end()) {
            return 0x2002;  // illegal controller
        }
        p = it->second;
        return kCapiOk;
    }
    std::uint32_t CAPI_INSTALLED() override { return installed; }
    std::string CAPI_GET_SERIAL_NUMBER() override { return "0004711"; }

    unsigned capi_cmsg_header(_cmsg& record, std::uint32_t appl_id, std::uint8_t command,
                              std::uint8_t subcommand, std::uint16_t message_number,
                              std::uint32_t address) override {
        return utilities_->capi_cmsg_header(record, appl_id, command, subcommand, message_number,
                                            address);
    }
    unsigned capi_cmsg2message(_cmsg& record, std::uint8_t* message) override {
        return utilities_->capi_cmsg2message(record, message);
    }
    unsigned capi_message2cmsg(_cmsg& record, std::uint8_t* message) override {
        return utilities_->capi_message2cmsg(record, message);
    }

  private:
    std::unique_ptr<CapiLibrary> utilities_;
    std::vector<std::uint8_t> current_;
};

}  // namespace vorlund::capi::testing
