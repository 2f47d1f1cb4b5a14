#pragma once

#include <string>
#include <string_view>

#include "platform/machine.h"

namespace vorlund::lang {

// The ANSI code page of texts on this system. The program's texts are always
// code page 1252, whatever the locale says.
inline constexpr int kAnsiCodePage = 1252;

struct Charset {
    int code_page = kAnsiCodePage;
    // The MIME charset name for the code page ("windows-1252"), or empty.
    std::string charset;
};

// The character set that the language directory's CHARSET.INI names for the
// ANSI code page: section [charset], key = the code page in decimal, at most
// 99 characters (cut). A value with a space is cut there; what follows the
// space goes to extra (extra is emptied when there is none). With
// use_default, an empty charset becomes "windows-<code page>".
Charset LS_GetCharset(const platform::Machine& machine, std::string* extra,
                      std::string_view directory, bool use_default);

}  // namespace vorlund::lang
