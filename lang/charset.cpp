/*
 * Reads the charset entry for the ANSI code page from CHARSET.INI in a language directory, cuts
 * it, splits it at its first space and can fill in a windows-<code page> default.
 */
#include "lang/charset.h"
#include "lib/lib_helpers.h"

#include "lang/lang_paths.h"

namespace vorlund::lang {
namespace {

constexpr std::size_t kMaxCharsetValue = 99;

}  // namespace

Charset LS_GetCharset(const platform::Machine& machine, std::string* extra,
                      std::string_view directory, bool use_default) {
    Charset result;
    std::string value = machine.profiles.get_string(
        lib::join_path(directory, "CHARSET.INI"), "charset", std::to_string(result.code_page), "");
    // The cut comes before the split, so anything past character 99 never reaches extra.
    if (value.size() > kMaxCharsetValue) {
        value.resize(kMaxCharsetValue);
    }
    std::string rest;
    // Only the first space splits: "utf-8 a b" gives charset "utf-8" and extra "a b".
    if (const auto space = value.find(' '); space != std::string::npos) {
        rest = value.substr(space + 1);
        value.resize(space);
    }
    if (extra != nullptr) {
        *extra = std::move(rest);
    }
    if (use_default && value.empty()) {
        value = "windows-" + std::to_string(result.code_page);
    }
    result.charset = std::move(value);
    return result;
}

}  // namespace vorlund::lang
