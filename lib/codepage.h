#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

// Code-page conversions of the support library, between 8-bit texts in a
// Windows code page (1252, 850, 65001 = UTF-8, ...) and UTF-16. Code page 0
// (the ANSI code page) is 1252 and 1 (the OEM code page) is 850.
//
// The size arguments are the sizes of the destinations the texts must fit
// into, in UTF-16 units or bytes, counting the terminator as the C buffers
// did: a result of size - 1 characters fits, a longer one fails with
// ERROR_INSUFFICIENT_BUFFER.
namespace vorlund::lib {

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// The Windows error codes a conversion can end with.
namespace conversion_error {
inline constexpr unsigned kInvalidParameter = 87;  // an unknown code page
inline constexpr unsigned kInsufficientBuffer = 122;
inline constexpr unsigned kInvalidFlags = 1004;
inline constexpr unsigned kNoUnicodeTranslation = 1113;
}  // namespace conversion_error

// The name of an error code in the conversion messages: "ERROR_INSUFFICIENT_BUFFER",
// "ERROR_INVALID_FLAGS", "ERROR_NO_UNICODE_TRANSLATION", "missing" for an
// invalid parameter, any other code as its decimal value.
std::string conversion_error_name(unsigned code);

struct WideConversion {
    std::u16string text;  // empty on failure
    std::string error;    // empty on success
    bool ok() const { return error.empty(); }
};

struct TextConversion {
    std::string text;
    std::string error;  // empty on success
    bool ok() const { return error.empty(); }
};

// The text of code page `code_page` as UTF-16. Bytes that are no character
// there (a broken UTF-8 sequence) fail with ERROR_NO_UNICODE_TRANSLATION.
// On failure the text is empty and the error reads
// "MultiByteToWideChar error <name> codepage <code page>".
WideConversion STR_c2w(std::string_view text, int code_page, std::size_t size = kNoSizeLimit);

// UTF-16 as a text of code page `code_page`. A character the code page lacks
// becomes '?'; a lone surrogate fails with ERROR_NO_UNICODE_TRANSLATION. On
// failure the text is empty and the error reads
// "WideCharToMultiByte error <name> codepage <code page>".
TextConversion STR_w2c(std::u16string_view text, int code_page, std::size_t size = kNoSizeLimit);

// The text of one code page in another, through UTF-16; equal code pages copy.
// On failure the result is the text unchanged (cut to fit the size) with the
// error of the step that failed.
TextConversion STR_c2c(std::string_view text, int source_code_page, int target_code_page,
                       std::size_t size = kNoSizeLimit);

}  // namespace vorlund::lib
