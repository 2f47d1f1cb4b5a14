#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/machine.h"

namespace vorlund::numbers {

// A list control that the provider names are filled into (a combo box in the
// window side, a plain recorder in tests).
class ProviderList {
  public:
    virtual ~ProviderList() = default;
    virtual void clear() = 0;
    virtual void add(std::string_view name) = 0;
    virtual void select(int index) = 0;
};

// The product family's least-cost-routing tables (LCR.INI and feiertag.ini in
// a data directory): call-by-call provider prefixes in front of numbers, the
// provider table for the day and time, providers for numbers. One object per
// program: it holds what the run has learnt (the detection-missing flag, the
// weekend conversion done).
class LeastCostRouting {
  public:
    // The name shown for "no particular provider".
    static constexpr std::string_view kStandardName = "<Standard>";
    // Longest provider name and table name taken from LCR.INI.
    static constexpr std::size_t kMaxNameChars = 99;
    // Longest provider number taken from LCR.INI.
    static constexpr std::size_t kMaxProviderChars = 9;
    // Size of the key list read from "LCR-Detection" (names and their NULs);
    // names beyond it are not read.
    static constexpr std::size_t kDetectionKeyListBytes = 19999;

    explicit LeastCostRouting(const platform::Machine& machine);

    // Removes a call-by-call provider prefix (010xx, 0100xx, or one of the
    // detection table of LCR.INI in `directory`) from the front of `number`,
    // in place; returns the number. The first call with a directory whose
    // LCR.INI has no detection keys switches the detection table off for the
    // rest of the run: from then on every call, with or without a directory,
    // uses the built-in 010xx / 0100xx rule.
    std::string& LCR_StripProvider(std::string& number, std::optional<std::string_view> directory);

    // True when the number begins with a provider prefix by the same rules
    // (detection table, else the built-in rule), without the run's flag.
    bool LCR_TestProvider(std::string_view number, std::optional<std::string_view> directory) const;

    // The provider's name from [Provider], or "<Standard>" when it has none.
    std::string LCR_GetProvidernameByProvidernummer(std::string_view provider,
                                                    std::string_view directory) const;
    // The provider number (the last one) whose name is exactly `name`; empty
    // when there is none.
    std::string LCR_GetProvidernummerByProvidername(std::string_view name,
                                                    std::string_view directory) const;
    // Empties the list, adds every provider name in file order, then
    // "<Standard>" (with `standard`) or a single blank, and selects the first.
    void LCR_FillProviderCombobox(ProviderList& list, std::string_view directory,
                                  bool standard) const;

    // The current weekday, 1 Monday to 7 Sunday; 8 when the clock's weekday
    // is not one.
    int LCR_GetDay() const;
    // The current time as hour x 100 + minute; `hhmm` receives "HH:MM".
    int LCR_GetTime(std::string* hhmm = nullptr) const;

    // Copies every key of [Wochenende] into [Samstag] and [Sonntag] and
    // deletes [Wochenende], in one write of LCR.INI. True when the file now
    // holds no [Wochenende] (nothing to do counts as done).
    bool LCR_ConvertTable(std::string_view directory);

    // The provider table for the current day and time (holidays of
    // feiertag.ini count as Sundays): true and its name, else false and an
    // empty name. The first call of the run converts [Wochenende] first.
    bool LCR_GetAktTabelle(std::string& table, std::string_view directory);

    // The provider for a number: 1 with the provider (local-call prefixes
    // first, then the table "LCRTAB <table>"), 0 when there is none, -1 when
    // least-cost routing is switched off in `switch_ini` ([Common] LCR) or,
    // with `use_prefix`, the number does not begin with `prefix`.
    int LCR_GetProvidernummerByCallnummer(std::string& provider, std::string_view number,
                                          std::string_view table, std::string_view directory,
                                          bool use_prefix, std::string_view prefix,
                                          std::string_view switch_ini) const;

    // Puts the provider prefix into the number (after the outside-line
    // `prefix` when `use_prefix` and the number begins with it): the fixed
    // provider when one is given, else the one of the current table. A number
    // that already carries a provider, or that no provider is found for, and
    // every number while least-cost routing is switched off, stays as it is.
    std::string& LCR_InsertProvidernummer(std::string& number, std::string_view directory,
                                          std::string_view fixed_provider, bool use_prefix,
                                          std::string_view prefix, std::string_view switch_ini);

    // Whether a call with a directory found no detection table.
    bool detection_missing() const { return detection_missing_; }

  private:
    bool routing_switched_on(std::string_view switch_ini) const;
    bool holiday(const platform::LocalTime& now, std::string_view directory) const;

    const platform::Machine& machine_;
    bool detection_missing_ = false;
    bool weekend_conversion_pending_ = true;
};

}  // namespace vorlund::numbers
