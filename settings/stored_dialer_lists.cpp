/*
 * Reads the dialer watch's black and white lists from the stored settings and unscrambles them.
 * Each list is read with an empty default, cut to kMaxListLength characters, then passed in place
 * through lib::CRYPT, keyed with the registered owner's name. That name is looked up anew at each
 * read(): the first of two machine-hive keys holding RegisteredOwner wins, else a fixed text.
 */
#include "settings/stored_dialer_lists.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "lib/crypt.h"
#include "settings/settings_load.h"

namespace vorlund::settings {
namespace {

constexpr std::string_view kFallbackOwner = "allti tpowqcwurhd";
// The owner's name is read into a buffer of this size (terminator included).
constexpr std::size_t kOwnerBuffer = 260;

constexpr std::array<std::string_view, 2> kOwnerKeys = {
    "Software\\Microsoft\\Windows\\CurrentVersion",
    "Software\\Microsoft\\Windows NT\\CurrentVersion",
};

std::string stored_list(const platform::Machine& machine, std::string_view name,
                        std::string_view key) {
    std::string text = read_setting(machine, name, "");
    // Cut before unscrambling, so only the first 999 stored characters are ever decoded.
    text.resize(std::min(text.size(), StoredDialerLists::kMaxListLength));
    lib::CRYPT(std::span<char>(text.data(), text.size()), key);
    return text;
}

}  // namespace

DialerLists StoredDialerLists::read() const {
    const std::string owner = registered_owner(machine_);
    return {stored_list(machine_, "BlackList", owner), stored_list(machine_, "WhiteList", owner)};
}

std::string registered_owner(const platform::Machine& machine) {
    for (std::string_view key : kOwnerKeys) {
        if (std::optional<std::string> owner =
                machine.registry.get_string(platform::Hive::LocalMachine, key, "RegisteredOwner")) {
            // Cut to what a 260-byte buffer holds, 259 characters.
            owner->resize(std::min(owner->size(), kOwnerBuffer - 1));
            return *owner;
        }
    }
    return std::string(kFallbackOwner);
}

}  // namespace vorlund::settings
