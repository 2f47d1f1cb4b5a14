#pragma once

#include <string>
#include <string_view>

#include "decode/party_names.h"
#include "numbers/line_settings.h"
#include "numbers/phone_book.h"

namespace vorlund::decode {

// Names from the product family's phone book in the data directory, with the
// outside-line digits of its line settings (sms.ini) dropped before a look-up.
class PhoneBookNames final : public PartyNames {
  public:
    // `present`: the data directory exists (the phone book counts as
    // available even while telbook.dat is missing or empty).
    PhoneBookNames(numbers::PhoneBook& book, numbers::LineSettings& line_settings,
                   std::string data_directory, bool present);

    bool available() const override { return present_; }
    std::string name_of(bool incoming, std::string_view other, std::string_view own) const override;

  private:
    numbers::PhoneBook* book_;
    numbers::LineSettings* line_settings_;
    std::string data_directory_;
    bool present_;
};

}  // namespace vorlund::decode
