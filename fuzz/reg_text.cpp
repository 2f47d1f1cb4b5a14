// Registry hive text (.reg) on any bytes, and edits of any value data under
// key and value names of plain text: written out, a hive reads back
// undamaged with every value it gave; after every edit the edited value reads
// back as set (any bytes) or is gone, every other value keeps its data, in
// the text and once more after writing it out and reading it again. The same
// edits go through the registry store's hive file on disk.
//
// Input: an edit count byte; each edit a kind byte (0 set, 1 delete, 2
// create the key), the key path below HKEY_CURRENT_USER and the value name
// (each a length byte and its bytes), the data (2 bytes of length and its
// bytes); then the hive text.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "platform/reg_text.h"
#include "platform/registry.h"
#include "platform/text_lines.h"

namespace vorlund::fuzz {
namespace {

using platform::RegText;
using KeyPath = RegText::KeyPath;

constexpr std::string_view kHive = "HKEY_CURRENT_USER";

enum class EditKind { kSet, kErase, kCreateKey };

struct Edit {
    EditKind kind = EditKind::kSet;
    std::string key;  // below the hive, backslashes between the names
    KeyPath path;
    std::string name;
    std::string data;
};

// Key and value names are the program's own plain texts: control bytes
// become underscores (the store refuses such key names anyway).
std::string plain(std::string_view text) {
    std::string out(text);
    std::replace_if(
        out.begin(), out.end(),
        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }, '_');
    return out;
}

bool same_path(const KeyPath& a, const KeyPath& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](const std::string& x, const std::string& y) {
                                                  return platform::equal_nocase(x, y);
                                              });
}

// The key paths a hive text names in its headers, as the reader splits them.
std::vector<KeyPath> header_paths(std::string_view text, const std::vector<Edit>& edits) {
    std::vector<KeyPath> paths;
    for (const auto& line : platform::split_lines(text)) {
        const std::string_view trimmed = platform::trim_blanks(line.text);
        const auto close = trimmed.rfind(']');
        if (trimmed.starts_with('[') && close != std::string_view::npos) {
            paths.push_back(RegText::split_key_path(trimmed.substr(1, close - 1)));
        }
    }
    for (const Edit& edit : edits) {
        paths.push_back(edit.path);
    }
    return paths;
}

struct Entry {
    KeyPath path;
    std::string name;
    std::optional<std::string> data;

    friend bool operator==(const Entry&, const Entry&) = default;
};

std::vector<Entry> entries_of(const RegText& reg, const std::vector<KeyPath>& paths) {
    std::vector<Entry> entries;
    for (const KeyPath& path : paths) {
        for (const std::string& name : reg.value_names(path)) {
            entries.push_back({path, name, reg.string_value(path, name)});
        }
    }
    return entries;
}

void check_entries(const RegText& reg, const Edit& edit, const std::vector<Entry>& before,
                   std::string_view where) {
    const auto data = reg.string_value(edit.path, edit.name);
    switch (edit.kind) {
        case EditKind::kSet:
            check(data == edit.data,
                  std::string("a value set reads back otherwise ") + std::string(where));
            break;
        case EditKind::kErase:
            check(!data, std::string("a deleted value reads back ") + std::string(where));
            break;
        case EditKind::kCreateKey:
            break;
    }
    if (edit.kind != EditKind::kErase) {
        for (std::size_t length = 1; length <= edit.path.size(); ++length) {
            const KeyPath above(edit.path.begin(),
                                edit.path.begin() + static_cast<std::ptrdiff_t>(length));
            check(reg.key_exists(above),
                  std::string("a key made by an edit is missing ") + std::string(where));
        }
    }
    for (const Entry& entry : before) {
        if (same_path(entry.path, edit.path) && platform::equal_nocase(entry.name, edit.name)) {
            continue;
        }
        check(reg.string_value(entry.path, entry.name) == entry.data,
              std::string("a value nobody edited changed ") + std::string(where));
    }
}

void apply(RegText& reg, const Edit& edit, const std::vector<KeyPath>& paths) {
    const auto before = entries_of(reg, paths);
    switch (edit.kind) {
        case EditKind::kSet:
            reg.set_string(edit.path, edit.name, edit.data);
            break;
        case EditKind::kErase:
            reg.erase_value(edit.path, edit.name);
            break;
        case EditKind::kCreateKey:
            reg.create_key(edit.path);
            break;
    }
    check_entries(reg, edit, before, "in the text");
    const RegText again = RegText::parse(reg.text());
    check(!again.damaged(), "an edited hive written out reads as damaged");
    check_entries(again, edit, before, "after writing it out");
}

void apply_on_disk(platform::RegistryStore& store, const Edit& edit) {
    constexpr auto kUser = platform::Hive::CurrentUser;
    switch (edit.kind) {
        case EditKind::kSet:
            check(store.set_string(kUser, edit.key, edit.name, edit.data),
                  "the registry store refused a value");
            check(store.get_string(kUser, edit.key, edit.name) == edit.data,
                  "a value set reads back otherwise from the hive file");
            break;
        case EditKind::kErase:
            check(store.delete_value(kUser, edit.key, edit.name),
                  "the registry store could not delete a value");
            check(!store.get_string(kUser, edit.key, edit.name),
                  "a deleted value reads back from the hive file");
            break;
        case EditKind::kCreateKey:
            check(store.create_key(kUser, edit.key) && store.key_exists(kUser, edit.key),
                  "a key created in the hive file is missing");
            break;
    }
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    static fuzz::FuzzMachine fm;
    return fuzz::guarded([&] {
        fuzz::ByteReader in(data, size);
        std::vector<fuzz::Edit> edits(in.u8() % 8);
        for (fuzz::Edit& edit : edits) {
            edit.kind = static_cast<fuzz::EditKind>(in.u8() % 3);
            edit.key = fuzz::plain(in.counted_text());
            edit.path = platform::RegText::split_key_path(edit.key);
            edit.path.insert(edit.path.begin(), std::string(fuzz::kHive));
            edit.name = fuzz::plain(in.counted_text());
            edit.data = std::string(fuzz::ByteReader::text(in.bytes(in.u16())));
        }
        const std::string_view bytes = in.rest_text();
        const auto paths = fuzz::header_paths(bytes, edits);

        platform::RegText reg = platform::RegText::parse(bytes);
        const platform::RegText again = platform::RegText::parse(reg.text());
        fuzz::check(!again.damaged(), "a hive written out reads as damaged");
        fuzz::check(fuzz::entries_of(again, paths) == fuzz::entries_of(reg, paths),
                    "a hive written out reads other values");
        for (const fuzz::Edit& edit : edits) {
            fuzz::apply(reg, edit, paths);
        }

        const auto registry = fm.fresh_dir("registry");
        fuzz::FuzzMachine::write(registry / "HKEY_CURRENT_USER.reg", bytes);
        platform::RegistryStore store(registry / "HKEY_CURRENT_USER.reg",
                                      registry / "HKEY_LOCAL_MACHINE.reg");
        for (const fuzz::Edit& edit : edits) {
            fuzz::apply_on_disk(store, edit);
        }
    });
}
