#pragma once

#include <string>
#include <string_view>

namespace vorlund::lib {

// Where the support library gets its user texts: the language strings
// (lang/ implements this) or, without a language file, the German texts
// written in the code.
class TextSource {
  public:
    virtual ~TextSource() = default;
    // The text of (group, number), or the German default when there is no
    // language file or no entry.
    virtual std::string text(int group, int number, std::string_view german) const = 0;
    // True when a language file is in use.
    virtual bool active() const = 0;
    // The language-specific name of a help file (VORLUND.HTM may become
    // VORLUNDE.HTM); the name itself without a language file.
    virtual std::string help_file(std::string_view name) const { return std::string(name); }
};

// No language file: every text is the German one.
class GermanTexts final : public TextSource {
  public:
    std::string text(int, int, std::string_view german) const override {
        return std::string(german);
    }
    bool active() const override { return false; }
};

}  // namespace vorlund::lib
