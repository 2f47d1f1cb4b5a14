/*
 * Looks up the other party's name in the phone book. The outside-line digit for the call's
 * direction comes from the line settings and is stripped from the front of `other` before the
 * search by number. The own number is ignored.
 */
#include "decode/phone_book_names.h"

namespace vorlund::decode {

PhoneBookNames::PhoneBookNames(numbers::PhoneBook& book, numbers::LineSettings& line_settings,
                               std::string data_directory, bool present)
    : book_(&book),
      line_settings_(&line_settings),
      data_directory_(std::move(data_directory)),
      present_(present) {}

std::string PhoneBookNames::name_of(bool incoming, std::string_view other,
                                    std::string_view /*own: not used by the look-up*/) const {
    // The monitor reads sms.ini, never gateway.ini.
    constexpr bool kGateway = false;
    const char outside_line = incoming
                                  ? line_settings_->SERVICE_GetAmtIn(data_directory_, kGateway)
                                  : line_settings_->SERVICE_GetAmtOut(data_directory_, kGateway);
    // A zero outside-line character leaves the number as it is. Only a single leading digit is
    // removed. For example, "0123" with outside line '0' is searched as "123".
    if (outside_line != 0 && !other.empty() && other.front() == outside_line) {
        other.remove_prefix(1);
    }
    std::string name;
    book_->SEARCH_withNumber(data_directory_, other, name);
    return name;
}

}  // namespace vorlund::decode
