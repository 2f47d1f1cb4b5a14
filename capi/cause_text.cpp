#include "capi/cause_text.h"

namespace vorlund::capi {

std::string format_cause(const lib::TextSource& texts, std::uint32_t, bool) {
    return texts.text(15, 122, "Code unbekannt");
}

}  // namespace vorlund::capi
