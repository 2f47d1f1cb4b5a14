#include "lib/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <utility>

#include "platform/text_encoding.h"

namespace vorlund::lib {
namespace {

constexpr int kAnsiCodePage = 1252;

struct CodePageName {
    int code_page;
    std::string_view iconv_name;
};

// Windows code pages whose iconv name is not simply "CP<number>".
constexpr std::array kCodePageNames = {
    CodePageName{0, "CP1252"},     // the ANSI code page
    CodePageName{1, "CP850"},      // the OEM code page
    CodePageName{2, "MACINTOSH"},  // the Macintosh code page
    CodePageName{3, "CP1252"},     // the thread's ANSI code page
    CodePageName{950, "BIG5"},     //
    CodePageName{1200, ""},        // UTF-16 is the wide side, never a byte text
    CodePageName{1201, ""},        //
    CodePageName{10000, "MACINTOSH"},
    CodePageName{20127, "ASCII"},
    CodePageName{20866, "KOI8-R"},
    CodePageName{21866, "KOI8-U"},
    CodePageName{28591, "ISO-8859-1"},
    CodePageName{28592, "ISO-8859-2"},
    CodePageName{28593, "ISO-8859-3"},
    CodePageName{28594, "ISO-8859-4"},
    CodePageName{28595, "ISO-8859-5"},
    CodePageName{28596, "ISO-8859-6"},
    CodePageName{28597, "ISO-8859-7"},
    CodePageName{28598, "ISO-8859-8"},
    CodePageName{28599, "ISO-8859-9"},
    CodePageName{28603, "ISO-8859-13"},
    CodePageName{28605, "ISO-8859-15"},
    CodePageName{50220, "ISO-2022-JP"},
    CodePageName{50221, "ISO-2022-JP"},
    CodePageName{50222, "ISO-2022-JP"},
    CodePageName{51932, "EUC-JP"},
    CodePageName{51949, "EUC-KR"},
    CodePageName{54936, "GB18030"},
    CodePageName{65000, "UTF-7"},
    CodePageName{65001, "UTF-8"},
};

static_assert(std::is_sorted(kCodePageNames.begin(), kCodePageNames.end(),
                             [](const CodePageName& a, const CodePageName& b) {
                                 return a.code_page < b.code_page;
                             }));

// The iconv name of a code page; nothing for one that cannot be a byte text.
std::optional<std::string> iconv_name(int code_page) {
    const auto it =
        std::lower_bound(kCodePageNames.begin(), kCodePageNames.end(), code_page,
                         [](const CodePageName& entry, int cp) { return entry.code_page < cp; });
    if (it != kCodePageNames.end() && it->code_page == code_page) {
        if (it->iconv_name.empty()) {
            return std::nullopt;
        }
        return std::string(it->iconv_name);
    }
    if (code_page < 0) {
        return std::nullopt;
    }
    return "CP" + std::to_string(code_page);
}

bool is_ansi(int code_page) {
    return code_page == 0 || code_page == 3 || code_page == kAnsiCodePage;
}

// The five bytes code page 1252 leaves undefined. Windows passes them through
// as the control characters of the same value (U+0081, ...), so every 1252
// text survives a trip through UTF-16; iconv rejects them, so they are
// handled here.
bool is_undefined_in_1252(unsigned value) {
    return value == 0x81 || value == 0x8D || value == 0x8F || value == 0x90 || value == 0x9D;
}

// Windows' default character for what a code page cannot show, as iconv input.
constexpr std::string_view kDefaultCharUtf16le{"?\0", 2};

// One iconv conversion descriptor, closed when it goes out of scope.
class Iconv {
  public:
    Iconv(const std::string& to, const std::string& from)
        : handle_(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (valid()) {
            iconv_close(handle_);
        }
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can, appending the output to `out` and
    // dropping the converted input from `in`. 0 when all of it is done, else
    // the errno that stopped it (never E2BIG). An empty `in` finishes the
    // output (a stateful code page returns to its initial shift state).
    int convert(std::string_view& in, std::string& out) {
        std::array<char, 1024> chunk{};
        for (;;) {
            char* in_ptr = const_cast<char*>(in.data());
            std::size_t in_left = in.size();
            char* out_ptr = chunk.data();
            std::size_t out_left = chunk.size();
            const std::size_t result = in.empty()
                                           ? iconv(handle_, nullptr, nullptr, &out_ptr, &out_left)
                                           : iconv(handle_, &in_ptr, &in_left, &out_ptr, &out_left);
            const int error = result == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(chunk.data(), static_cast<std::size_t>(out_ptr - chunk.data()));
            in.remove_prefix(in.size() - in_left);
            if (error != E2BIG) {
                return error;
            }
        }
    }

  private:
    iconv_t handle_;
};

std::string error_text(std::string_view function, unsigned code, int code_page) {
    return std::string(function) + " error " + conversion_error_name(code) + " codepage " +
           std::to_string(code_page);
}

WideConversion wide_failure(unsigned code, int code_page) {
    return {{}, error_text("MultiByteToWideChar", code, code_page)};
}

TextConversion text_failure(unsigned code, int code_page) {
    return {{}, error_text("WideCharToMultiByte", code, code_page)};
}

unsigned error_of_errno(int error) {
    // EILSEQ: no character; EINVAL: a sequence cut off at the end of the text.
    if (error == EILSEQ || error == EINVAL) {
        return conversion_error::kNoUnicodeTranslation;
    }
    return static_cast<unsigned>(error);
}

bool is_high_surrogate(char16_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}
bool is_low_surrogate(char16_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool fits(std::size_t length, std::size_t size) {
    return size > 0 && length <= size - 1;
}

std::string cut_to_size(std::string_view text, std::size_t size) {
    return std::string(text.substr(0, size > 0 ? size - 1 : 0));
}

}  // namespace

std::string conversion_error_name(unsigned code) {
    switch (code) {
        case conversion_error::kInsufficientBuffer:
            return "ERROR_INSUFFICIENT_BUFFER";
        case conversion_error::kInvalidFlags:
            return "ERROR_INVALID_FLAGS";
        case conversion_error::kNoUnicodeTranslation:
            return "ERROR_NO_UNICODE_TRANSLATION";
        case conversion_error::kInvalidParameter:
            return "missing";
        default:
            return std::to_string(code);
    }
}

WideConversion STR_c2w(std::string_view text, int code_page, std::size_t size) {
    const std::optional<std::string> charset = iconv_name(code_page);
    if (!charset) {
        return wide_failure(conversion_error::kInvalidParameter, code_page);
    }
    Iconv iconv(std::string("UTF-16LE"), *charset);
    if (!iconv.valid()) {
        return wide_failure(conversion_error::kInvalidParameter, code_page);
    }
    std::u16string wide;
    std::string bytes;
    std::string_view rest = text;
    for (;;) {
        const bool finishing = rest.empty();
        const int error = iconv.convert(rest, bytes);
        wide += platform::utf16le_units(bytes);  // iconv writes whole characters
        bytes.clear();
        if (!fits(wide.size(), size)) {
            return wide_failure(conversion_error::kInsufficientBuffer, code_page);
        }
        if (error == 0 && finishing) {
            return {std::move(wide), {}};
        }
        if (error != 0) {
            if (error != EILSEQ || !is_ansi(code_page) ||
                !is_undefined_in_1252(static_cast<unsigned char>(rest.front()))) {
                return wide_failure(error_of_errno(error), code_page);
            }
            wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(rest.front())));
            rest.remove_prefix(1);
        }
    }
}

TextConversion STR_w2c(std::u16string_view text, int code_page, std::size_t size) {
    const std::optional<std::string> charset = iconv_name(code_page);
    if (!charset) {
        return text_failure(conversion_error::kInvalidParameter, code_page);
    }
    Iconv iconv(*charset, std::string("UTF-16LE"));
    if (!iconv.valid()) {
        return text_failure(conversion_error::kInvalidParameter, code_page);
    }
    const std::string input = platform::utf16le_bytes(text);
    std::string narrow;
    std::string_view rest = input;
    for (;;) {
        const bool finishing = rest.empty();
        const int error = iconv.convert(rest, narrow);
        if (!fits(narrow.size(), size)) {
            return text_failure(conversion_error::kInsufficientBuffer, code_page);
        }
        if (error == 0 && finishing) {
            return {std::move(narrow), {}};
        }
        if (error == 0) {
            continue;
        }
        // iconv stopped at a UTF-16 unit (its input advances in whole units).
        const std::size_t at = (input.size() - rest.size()) / 2;
        const char16_t unit = text[at];
        const bool pair =
            is_high_surrogate(unit) && at + 1 < text.size() && is_low_surrogate(text[at + 1]);
        if (error != EILSEQ || (!pair && (is_high_surrogate(unit) || is_low_surrogate(unit)))) {
            return text_failure(error_of_errno(error), code_page);
        }
        // A real character the code page does not have: Windows writes its
        // default character there.
        if (is_ansi(code_page) && is_undefined_in_1252(unit)) {
            narrow.push_back(static_cast<char>(unit));
        } else {
            std::string_view default_char = kDefaultCharUtf16le;
            iconv.convert(default_char, narrow);
        }
        rest.remove_prefix(pair ? 4 : 2);
    }
}

TextConversion STR_c2c(std::string_view text, int source_code_page, int target_code_page,
                       std::size_t size) {
    if (source_code_page == target_code_page) {
        return {cut_to_size(text, size), {}};
    }
    WideConversion wide = STR_c2w(text, source_code_page);
    if (!wide.ok()) {
        return {cut_to_size(text, size), std::move(wide.error)};
    }
    TextConversion converted = STR_w2c(wide.text, target_code_page, size);
    if (!converted.ok()) {
        converted.text = cut_to_size(text, size);
    }
    return converted;
}

}  // namespace vorlund::lib
