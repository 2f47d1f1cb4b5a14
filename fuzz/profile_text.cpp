// Profile (INI) text on any bytes, and edits of any names and values: an
// untouched text is written back byte for byte, a damaged one is written so
// that it reads back undamaged with the same values, and after every edit
// the edited entry reads back as its line promises (ini_line.h) while every
// other entry keeps its value, in the text and once more after writing it
// out and reading it again. The same edits go through the profile files on
// disk.
//
// Input: an edit count byte; each edit a kind byte (0 set, 1 delete the key,
// 2 delete the section) and its section, key and value (each a length byte
// and its bytes); then the profile text.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "platform/ini_line.h"
#include "platform/ini_text.h"
#include "platform/profile.h"
#include "platform/text_lines.h"

namespace vorlund::fuzz {
namespace {

using platform::IniText;

enum class EditKind { kSet, kEraseKey, kEraseSection };

struct Edit {
    EditKind kind = EditKind::kSet;
    std::string_view section;
    std::string_view key;
    std::string_view value;
};

// Every entry a reader finds: (section, key) as the text names them, and
// the value of the first such key.
using Entries = std::vector<std::pair<std::pair<std::string, std::string>, std::string>>;

Entries entries_of(const IniText& ini) {
    Entries entries;
    for (const std::string& section : ini.section_names()) {
        for (const std::string& key : ini.key_names(section)) {
            if (const auto value = ini.value(section, key)) {
                entries.push_back({{section, key}, *value});
            }
        }
    }
    return entries;
}

bool same_name(std::string_view a, std::string_view b) {
    return platform::equal_nocase(platform::ini_name(a), platform::ini_name(b));
}

bool touched_by(const Edit& edit, const std::string& section, const std::string& key) {
    if (!same_name(section, edit.section)) {
        return false;
    }
    return edit.kind == EditKind::kEraseSection || same_name(key, edit.key);
}

// The value a reader gets for the edited key, or none when it is gone;
// nothing at all when the edit is refused.
std::optional<std::optional<std::string>> expected_after(const Edit& edit) {
    if (!platform::ini_section_line(edit.section)) {
        return std::nullopt;
    }
    if (edit.kind != EditKind::kSet) {
        return std::optional<std::string>();
    }
    const auto line = platform::ini_key_line(edit.key, edit.value);
    if (!line) {
        return std::nullopt;
    }
    return std::optional<std::string>(std::string(platform::read_ini_line(*line).value));
}

// The edit's entry reads as expected and every other entry as before.
void check_entries(const IniText& ini, const Edit& edit,
                   const std::optional<std::optional<std::string>>& expected, const Entries& before,
                   std::string_view where) {
    if (expected) {
        check(ini.value(edit.section, edit.key) == *expected,
              std::string("the edited entry reads back otherwise ") + std::string(where));
        if (edit.kind == EditKind::kEraseSection) {
            check(ini.key_names(edit.section).empty(),
                  std::string("keys left in a deleted section ") + std::string(where));
        }
    }
    for (const auto& [name, value] : before) {
        if (expected && touched_by(edit, name.first, name.second)) {
            continue;
        }
        check(ini.value(name.first, name.second) == value,
              std::string("an entry nobody edited changed ") + std::string(where));
    }
}

void apply(IniText& ini, const Edit& edit) {
    const Entries before = entries_of(ini);
    const std::string text_before = ini.text();
    const auto expected = expected_after(edit);
    bool changed = false;
    switch (edit.kind) {
        case EditKind::kSet:
            changed = ini.set_value(edit.section, edit.key, edit.value);
            break;
        case EditKind::kEraseKey:
            changed = ini.erase_key(edit.section, edit.key);
            break;
        case EditKind::kEraseSection:
            changed = ini.erase_section(edit.section);
            break;
    }
    check(changed == (ini.text() != text_before), "an edit's result does not say what it did");
    check_entries(ini, edit, expected, before, "in the text");
    const IniText again = IniText::parse(ini.text());
    check(!again.damaged() || ini.damaged(), "an edit left a damaged text");
    check_entries(again, edit, expected, before, "after writing it out");
}

// The same edit through the profile functions on the file.
void apply_on_disk(platform::ProfileFiles& files, const Edit& edit) {
    constexpr std::string_view kFile = "fuzz.ini";
    constexpr std::string_view kMissing = "\x01missing";
    const auto expected = expected_after(edit);
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    if (edit.kind != EditKind::kEraseSection) {
        key = edit.key;
    }
    if (edit.kind == EditKind::kSet) {
        value = edit.value;
    }
    const bool written = files.write_string(kFile, edit.section, key, value);
    if (!expected) {
        return;
    }
    check(written, "the profile file refused an edit its text takes");
    const std::string read = files.get_string(kFile, edit.section, edit.key, kMissing);
    check(read == expected->value_or(std::string(kMissing)),
          "the edited entry reads back otherwise from the file");

    std::string list;
    for (const std::string& name : files.key_names(kFile, edit.section)) {
        list += name + '\0';
    }
    check(files.key_list(kFile, edit.section) == list + '\0', "a key list not in Windows layout");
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
            edit.section = in.counted_text();
            edit.key = in.counted_text();
            edit.value = in.counted_text();
        }
        const std::string_view bytes = in.rest_text();

        platform::IniText ini = platform::IniText::parse(bytes);
        if (!ini.damaged()) {
            std::string_view unmarked = bytes;
            while (!unmarked.empty() && unmarked.back() == 0x1A) {
                unmarked.remove_suffix(1);
            }
            fuzz::check(ini.text() == unmarked, "an untouched text is not written back as read");
        } else {
            const platform::IniText again = platform::IniText::parse(ini.text());
            fuzz::check(!again.damaged(), "a damaged text written out reads as damaged again");
            fuzz::check(fuzz::entries_of(again) == fuzz::entries_of(ini),
                        "a damaged text written out reads other values");
        }
        for (const fuzz::Edit& edit : edits) {
            fuzz::apply(ini, edit);
        }

        const auto windows = fm.fresh_dir("windows");
        fuzz::FuzzMachine::write(windows / "FUZZ.INI", bytes);
        platform::ProfileFiles files(windows);
        for (const fuzz::Edit& edit : edits) {
            fuzz::apply_on_disk(files, edit);
        }
    });
}
