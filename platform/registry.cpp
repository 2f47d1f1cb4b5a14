/*
 * Maps hive-and-key calls onto a RegText parsed fresh from the hive's file on every call, so
 * nothing is cached between calls. Reads parse the file and ask the parsed text. Writes go through
 * update_hive, which parses the current contents inside update_file_locked, applies one edit and
 * builds new text only when the edit reports a change. key_path checks every key name before any
 * file is read, so a rejected name reads nothing and writes nothing.
 */
#include "platform/registry.h"

#include <algorithm>

#include "platform/atomic_file.h"
#include "platform/reg_text.h"
#include "platform/text_lines.h"

namespace vorlund::platform {
namespace {

constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER";
constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE";

// The full path of a key below the hive; nothing for a name that cannot
// stand on one line of the file.
std::optional<RegText::KeyPath> key_path(Hive hive, std::string_view key) {
    // Control bytes include tab and line breaks, which cannot stand inside a one-line "[...]"
    // header; "Soft\nware" gives nothing, so key_exists is false and every write returns false.
    if (has_control_bytes(key)) {
        return std::nullopt;
    }
    // The hive name comes first: CurrentUser with "Software\\Brennick" becomes
    // {"HKEY_CURRENT_USER", "Software", "Brennick"}.
    RegText::KeyPath path{std::string(hive_name(hive))};
    for (auto& name : RegText::split_key_path(key)) {
        path.push_back(std::move(name));
    }
    return path;
}

RegText read_hive(const std::filesystem::path& file) {
    const auto bytes = read_whole_file(file);
    // A file read_whole_file cannot give is parsed as empty text, the same as an empty file.
    return RegText::parse(bytes ? *bytes : std::string());
}

// A read-modify-write of the hive file; edit returns true when it changed
// anything.
template <typename Edit>
bool update_hive(const std::filesystem::path& file, Edit edit) {
    return update_file_locked(file, [&](const std::optional<std::string>& current) {
        // Parsing happens inside the locked update, so the edit applies to the contents as they
        // stand under the lock, not to an earlier read.
        RegText reg = RegText::parse(current ? *current : std::string());
        if (!edit(reg)) {
            // No new text is built when the edit changed nothing.
            return FileUpdate{};
        }
        // The damaged flag of the text as read travels with the new text.
        return FileUpdate{reg.text(), reg.damaged()};
    });
}

}  // namespace

std::string_view hive_name(Hive hive) {
    // Any hive other than LocalMachine maps to the current user.
    return hive == Hive::LocalMachine ? kLocalMachine : kCurrentUser;
}

RegistryStore::RegistryStore(std::filesystem::path user_file, std::filesystem::path machine_file)
    : user_file_(std::move(user_file)), machine_file_(std::move(machine_file)) {}

const std::filesystem::path& RegistryStore::file(Hive hive) const {
    return hive == Hive::LocalMachine ? machine_file_ : user_file_;
}

bool RegistryStore::key_exists(Hive hive, std::string_view key) const {
    const auto path = key_path(hive, key);
    return path && read_hive(file(hive)).key_exists(*path);
}

std::optional<std::string> RegistryStore::get_string(Hive hive, std::string_view key,
                                                     std::string_view value) const {
    const auto path = key_path(hive, key);
    if (!path) {
        return std::nullopt;
    }
    return read_hive(file(hive)).string_value(*path, value);
}

std::vector<std::string> RegistryStore::value_names(Hive hive, std::string_view key) const {
    const auto path = key_path(hive, key);
    if (!path) {
        return {};
    }
    return read_hive(file(hive)).value_names(*path);
}

bool RegistryStore::create_key(Hive hive, std::string_view key) {
    const auto path = key_path(hive, key);
    return path && update_hive(file(hive), [&](RegText& reg) { return reg.create_key(*path); });
}

bool RegistryStore::set_string(Hive hive, std::string_view key, std::string_view value,
                               std::string_view data) {
    const auto path = key_path(hive, key);
    // Only the value name is checked here; control bytes in the data are left to RegText to
    // encode.
    if (!path || has_control_bytes(value)) {
        return false;
    }
    return update_hive(file(hive),
                       [&](RegText& reg) { return reg.set_string(*path, value, data); });
}

bool RegistryStore::delete_value(Hive hive, std::string_view key, std::string_view value) {
    const auto path = key_path(hive, key);
    if (!path) {
        return false;
    }
    // The lookup matches names without regard to case, as RegText does; an absent value returns
    // true without ever entering update_hive.
    const auto names = read_hive(file(hive)).value_names(*path);
    if (std::none_of(names.begin(), names.end(),
                     [&](const std::string& name) { return equal_nocase(name, value); })) {
        return true;  // nothing to delete, even where nothing could be written
    }
    return update_hive(file(hive), [&](RegText& reg) { return reg.erase_value(*path, value); });
}

}  // namespace vorlund::platform
