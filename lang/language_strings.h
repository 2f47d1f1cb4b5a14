#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lib/text_source.h"
#include "platform/machine.h"

namespace vorlund::lang {

// Tells whether a file lies on a network file system (NFS, CIFS, ...).
using NetworkPathTest = std::function<bool(const std::filesystem::path&)>;

// The user texts of the program: each is written in German in the code and
// looked up by (group, number) in an optional language file, an INI file named
// <language>.<extension> in the language directory. Without a language file
// every text is the German one.
class LanguageStrings final : public lib::TextSource {
  public:
    // Values of a language file hold at most 511 characters (cut).
    static constexpr std::size_t kMaxValue = 511;
    // The number looked up under the key "Info" instead of its digits.
    static constexpr int kInfoNumber = 9999;

    explicit LanguageStrings(const platform::Machine& machine,
                             NetworkPathTest on_network = default_network_test());

    // Chooses the language and its file; true when a language file is in use.
    // The language directory is the directory given unless the machine's
    // registry redirects it (LS_RedirectPath). The language is the fixed one
    // when given; otherwise [Common] Language of TELVANOR.INI in the language
    // directory (default "<deutsch>", the built-in German), replaced by the
    // user's registry value Language. The built-in German chosen only by the
    // INI file or its default lets search pick the first file "*.<extension>"
    // (in name order) of the language directory. A language file on a network
    // file system is used from a copy in the temporary directory unless the
    // directory was redirected (when the copy fails, the original is used).
    bool LS_init(std::string_view product, std::string_view directory, std::string_view extension,
                 std::optional<std::string_view> language, bool search);

    // The text of (group, number) to show. Without a language file: the
    // German default itself, untouched (ampersand and colon included). With
    // one: the file's value (or the default) cut to 511 characters, escapes
    // undone; colon_mode 1 appends ':' unless there is one at the end, 0
    // removes one final ':', -1 leaves it; strip_ampersand removes the first
    // '&'. The result is kept in result buffer 1 to 4 (other numbers use
    // buffer 1): the returned view stays valid until the next lookup into the
    // same buffer (or the next LS_init), so a caller can hold up to four texts
    // at once. Without a language file the view is the default passed in.
    std::string_view LSS(int group, int number, std::string_view german, int buffer = 1,
                         int colon_mode = -1, bool strip_ampersand = false);

    bool LS_isActive() const { return active_; }

    // The language's name of a help file: with a help-file letter it goes
    // before the extension of the file name (VORLUND.HTM with E becomes
    // VORLUNDE.HTM); without a letter or without a '.' in the file name, the
    // name unchanged.
    std::string LS_Help(std::string_view name) const;

    // The language file in use (empty without one) and the help-file letter
    // ('\0' for none).
    const std::string& language_file() const { return language_file_; }
    char help_letter() const { return help_letter_; }

    // lib::TextSource. text() gives what LSS gives with colon mode -1 and no
    // stripping, as its own string; it leaves the result buffers alone.
    std::string text(int group, int number, std::string_view german) const override;
    bool active() const override { return active_; }
    std::string help_file(std::string_view name) const override { return LS_Help(name); }

    static NetworkPathTest default_network_test();

  private:
    static constexpr int kBufferCount = 4;

    std::string choose_language(std::string_view language_dir, std::string_view extension,
                                bool search) const;
    std::string local_copy(const std::string& file) const;
    // The file's value (or the default) cut and with its escapes undone.
    std::string lookup(int group, int number, std::string_view german) const;

    const platform::Machine& machine_;
    NetworkPathTest on_network_;
    std::string language_file_;
    bool active_ = false;
    char help_letter_ = '\0';
    std::array<std::string, kBufferCount> buffers_;
};

}  // namespace vorlund::lang
