#pragma once

#include <string>

#include "lib/text_source.h"

namespace vorlund::lib {

// The name of a call's service code as the call display shows it ("Sprache",
// "Fax G2/3", ...); an unknown code as its decimal value. Three names are
// language strings; code 64 reads "Redirection" while a language file is in
// use and "Umleitung" otherwise.
std::string GetServiceName(int code, const TextSource& texts);

// The name of a CAPI bearer-capability or teleservice value (0 "alle Dienste",
// 1 "Sprache", ..., 42 "audio graphic conference"); others as decimal text.
// Kept for the library's other programs.
std::string bearer_service_name(int value);

}  // namespace vorlund::lib
