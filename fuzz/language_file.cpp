// The language strings on any language file: every text looked up keeps its
// length limit, colon and ampersand rules, agrees with the plain text() of the
// same entry, and the four result buffers keep their texts until reused,
// also when a result is passed back in as the default. The same file read
// as CHARSET.INI gives a charset name without blanks.
//
// Input: a count byte, that many look-ups (group byte, number byte, buffer
// byte, mode byte, German default as a length byte and its bytes), a help
// file name (a length byte and its bytes), then the language file.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_check.h"
#include "fuzz/support/fuzz_machine.h"
#include "lang/charset.h"
#include "lang/group_table.h"
#include "lang/language_strings.h"
#include "lang/text_escapes.h"

namespace vorlund::fuzz {
namespace {

using lang::LanguageStrings;

constexpr int kBuffers = 4;

struct Lookup {
    int group = 0;
    int number = 0;
    int buffer = 1;
    int colon_mode = -1;
    bool strip = false;
    // The default is the result held in this buffer (1-4), not the text given.
    int default_from = 0;
    std::string_view german;
};

Lookup read_lookup(ByteReader& in) {
    Lookup lookup;
    const std::uint8_t group = in.u8();
    // Mostly the groups the program names, sometimes any number.
    lookup.group = (group & 0x80) ? (group & 0x7F) - 8
                                  : lang::kGroupNames[group % lang::kGroupNames.size()].group;
    const std::uint8_t number = in.u8();
    lookup.number = number == 0xFF ? LanguageStrings::kInfoNumber : number;
    lookup.buffer = static_cast<std::int8_t>(in.u8()) % 6;
    const std::uint8_t mode = in.u8();
    lookup.colon_mode = mode % 3 - 1;
    lookup.strip = mode & 0x04;
    lookup.default_from = (mode >> 3) % 5;
    lookup.german = in.counted_text();
    return lookup;
}

// What LSS makes of the plain text.
std::string shaped(std::string text, const Lookup& lookup) {
    if (lookup.colon_mode == 1 && !text.ends_with(':')) {
        text.push_back(':');
    } else if (lookup.colon_mode == 0 && text.ends_with(':')) {
        text.pop_back();
    }
    if (lookup.strip) {
        if (const auto amp = text.find('&'); amp != std::string::npos) {
            text.erase(amp, 1);
        }
    }
    return text;
}

class Strings {
  public:
    Strings(FuzzMachine& fm, const std::filesystem::path& dir)
        : strings_(fm.machine(), [](const std::filesystem::path&) { return false; }) {
        check(
            strings_.LS_init("Telvanor", FuzzMachine::with_separator(dir), "VL", "English", false),
            "the language file was not taken");
        check(strings_.LS_isActive() && !strings_.language_file().empty(),
              "a language file taken but not in use");
    }

    void look_up(const Lookup& lookup) {
        const int buffer = lookup.buffer >= 1 && lookup.buffer <= kBuffers ? lookup.buffer : 1;
        std::string_view german = lookup.german;
        if (lookup.default_from != 0 && held_[lookup.default_from - 1]) {
            german = held_[lookup.default_from - 1]->view;
        }
        const std::string german_copy(german);
        const std::string plain = strings_.text(lookup.group, lookup.number, german_copy);
        const std::string_view result = strings_.LSS(
            lookup.group, lookup.number, german, lookup.buffer, lookup.colon_mode, lookup.strip);
        check(result == shaped(plain, lookup), "LSS differs from text() shaped by its modes");
        check(plain.size() <= LanguageStrings::kMaxValue, "a text longer than a value holds");
        check(lookup.colon_mode != 1 || result.ends_with(':'), "colon mode 1 without a colon");

        held_[buffer - 1] = Held{result, std::string(result)};
        for (const auto& held : held_) {
            check(!held || held->view == held->copy, "a result buffer lost its text before reuse");
        }
    }

    void help(std::string_view name) const {
        const std::string help = strings_.LS_Help(name);
        const char letter = strings_.help_letter();
        check(letter != '\0' || help == name, "a help name changed without a help letter");
        check(help == name ||
                  (help.size() == name.size() + 1 && help.find(letter) != std::string::npos),
              "a help name changed by more than its letter");
    }

  private:
    struct Held {
        std::string_view view;
        std::string copy;
    };

    LanguageStrings strings_;
    std::array<std::optional<Held>, kBuffers> held_;
};

void check_escapes(std::string_view text) {
    const std::string undone = lang::undo_escapes(text);
    check(undone.size() <= text.size(), "undoing escapes made a text longer");
    check(text.find('\\') != std::string_view::npos || undone == text,
          "a text without backslashes changed");
}

}  // namespace
}  // namespace vorlund::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vorlund;
    static fuzz::FuzzMachine fm;
    return fuzz::guarded([&] {
        fm.forget_recordings();
        fuzz::ByteReader in(data, size);
        std::vector<fuzz::Lookup> lookups(in.u8() % 16);
        for (auto& lookup : lookups) {
            lookup = fuzz::read_lookup(in);
        }
        const std::string_view help_name = in.counted_text();
        const std::string_view file = in.rest_text();

        const auto dir = fm.fresh_dir("lang");
        fuzz::FuzzMachine::write(dir / "English.VL", file);
        fuzz::FuzzMachine::write(dir / "charset.ini", file);

        fuzz::Strings strings(fm, dir);
        for (const auto& lookup : lookups) {
            strings.look_up(lookup);
            fuzz::check_escapes(lookup.german);
        }
        strings.help(help_name);
        fuzz::check_escapes(file.substr(0, 600));

        std::string extra;
        const lang::Charset charset =
            lang::LS_GetCharset(fm.machine(), &extra, fuzz::FuzzMachine::with_separator(dir), true);
        fuzz::check(!charset.charset.empty() && charset.charset.size() <= 99 &&
                        charset.charset.find(' ') == std::string::npos,
                    "a charset name empty, too long or with a blank");
    });
}
