#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace vorlund::lib {

// A calendar date: the full year, the day of the month (1-31), the month (1-12).
struct TimeDate {
    int year = 1980;
    std::uint8_t day = 1;
    std::uint8_t month = 1;

    friend bool operator==(const TimeDate&, const TimeDate&) = default;
};

// A time of day, down to hundredths of a second.
struct TimeOfDay {
    std::uint8_t minute = 0;
    std::uint8_t hour = 0;
    std::uint8_t hundredths = 0;
    std::uint8_t second = 0;

    friend bool operator==(const TimeOfDay&, const TimeOfDay&) = default;
};

struct DateTimeRecords {
    TimeDate date;
    TimeOfDay time;

    friend bool operator==(const DateTimeRecords&, const DateTimeRecords&) = default;
};

// The date and time records of a clock reading.
DateTimeRecords time_records(const platform::LocalTime& t);

// The flags of TIME_struct2string, combined by the caller.
enum TimeFormatFlag : unsigned {
    kTimeFourDigitYear = 0x01,  // else the year modulo 100
    kTimeWithSeconds = 0x02,
    kTimeInternetStyle = 0x04,   // "06-Dec-2026 20:04 GMT" (always four digits)
    kTimeHundredths = 0x08,      // with kTimeWithSeconds: ".12" behind the seconds
    kTimeCommaSeparator = 0x10,  // ',' instead of a blank between date and time
    kTimeMonthName = 0x20,       // date only: "03. M\xE4rz 26"
    kTimeEnglishMonth = 0x40,    // with kTimeMonthName: "03 Mar. 26"
};

// The date and time as text, e.g. "06.12.26 20:04:40.12" for flags 2|8 (the
// trace lines' stamp) or "06.12.26 20:04:40" for flag 2 (the call events').
// The hundredths only ever follow the seconds: with the internet style or the
// date with month name, flag 8 appends nothing. A month outside 1-12 prints
// as its number, or as "???" where a name is asked for.
std::string TIME_struct2string(unsigned flags, const TimeDate& date, const TimeOfDay& time);

// The clock's current local date and time formatted by TIME_struct2string.
std::string TIME_GetAktDateString(unsigned flags, const platform::Clock& clock);

// "Jan" ... "Dec" for months 1-12; "???" for any other value.
std::string_view TIME_GetEnglishMonth(int month);

// The packed FAT (directory entry) date and time words. Date: bits 0-4 day,
// 5-8 month, 9-15 year - 1980. Time: bits 0-4 seconds / 2, 5-10 minute,
// 11-15 hour.
struct FatDateTime {
    std::uint16_t date = 0;
    std::uint16_t time = 0;

    friend bool operator==(const FatDateTime&, const FatDateTime&) = default;
};

// Packs date and time; the seconds lose their lowest bit, the hundredths are
// dropped. Years outside 1980-2107 are held at the nearest end of that range;
// every other field is cut to its bit width, so one bad field never spills
// into its neighbour.
FatDateTime TIME_struct2ffblk(const TimeDate& date, const TimeOfDay& time);

// Unpacks the words (hundredths 0). The fields come back as stored, also
// when they are no valid date (month 0 or 13-15, day 0).
DateTimeRecords TIME_ffblk2struct(std::uint16_t date_word, std::uint16_t time_word);

}  // namespace vorlund::lib
