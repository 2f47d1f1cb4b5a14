/*
 * Formats date and time records as display strings chosen by flag bits, fills those records from
 * the platform's local time, and packs them to and from FAT-style 16-bit date and time words.
 * TIME_struct2string tests the flags in a fixed order: month name first, then internet style, then
 * the numeric layout with optional seconds and hundredths. Every layout is printed through a
 * fixed-size buffer helper. The FAT conversions clamp the year and keep seconds only at two-second
 * resolution, so a round trip loses odd seconds and hundredths.
 */
#include "lib/time_format.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>

namespace vorlund::lib {
namespace {

constexpr std::string_view kUnknownMonth = "???";

constexpr std::array<std::string_view, 12> kEnglishMonths = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "May", "June" and "July" are written out, so they carry no point.
constexpr std::array<std::string_view, 12> kEnglishMonthsWithPoint = {
    "Jan.", "Feb.", "Mar.", "Apr.", "May", "June", "July", "Aug.", "Sep.", "Oct.", "Nov.", "Dec."};

constexpr std::array<std::string_view, 12> kGermanMonths = {"Jan.", "Feb.", "M\xE4rz", "Apr.",
                                                            "Mai",  "Juni", "Juli",    "Aug.",
                                                            "Sep.", "Okt.", "Nov.",    "Dez."};

std::string_view month_name(const std::array<std::string_view, 12>& names, int month) {
    if (month < 1 || month > 12) {
        return kUnknownMonth;
    }
    return names[static_cast<std::size_t>(month - 1)];
}

// printf into a text; every format used here stays well below the buffer.
__attribute__((format(printf, 1, 2))) std::string formatted(const char* format, ...) {
    std::array<char, 96> buffer{};
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer.data(), buffer.size(), format, args);
    va_end(args);
    // A negative return from vsnprintf signals an encoding error; the result is then empty.
    if (length < 0) {
        return {};
    }
    // vsnprintf returns the untruncated length, so the length is capped at what the buffer holds,
    // 95 characters.
    return std::string(buffer.data(),
                       std::min(static_cast<std::size_t>(length), buffer.size() - 1));
}

// The two-digit year is never negative, whatever year the record holds.
int short_year(int year) {
    // Adding 100 before the second modulo makes C++'s negative remainder positive: year -5 gives
    // (-5 + 100) % 100 = 95, and 2024 gives 24.
    return ((year % 100) + 100) % 100;
}

// FAT field widths and positions.
constexpr unsigned kDayBits = 0x1F;
constexpr unsigned kMonthBits = 0x0F;
constexpr unsigned kYearBits = 0x7F;
constexpr unsigned kMonthShift = 5;
constexpr unsigned kYearShift = 9;
constexpr unsigned kHalfSecondBits = 0x1F;
constexpr unsigned kMinuteBits = 0x3F;
constexpr unsigned kHourBits = 0x1F;
constexpr unsigned kMinuteShift = 5;
constexpr unsigned kHourShift = 11;
constexpr int kFatFirstYear = 1980;
// Seven year bits reach 127 years past 1980, so the last year that can be stored is 2107.
constexpr int kFatLastYear = kFatFirstYear + static_cast<int>(kYearBits);

}  // namespace

// Each field is narrowed to a byte without a range check; only the year keeps its full int.
DateTimeRecords time_records(const platform::LocalTime& t) {
    DateTimeRecords r;
    r.date.year = t.year;
    r.date.day = static_cast<std::uint8_t>(t.day);
    r.date.month = static_cast<std::uint8_t>(t.month);
    r.time.minute = static_cast<std::uint8_t>(t.minute);
    r.time.hour = static_cast<std::uint8_t>(t.hour);
    r.time.hundredths = static_cast<std::uint8_t>(t.hundredths);
    r.time.second = static_cast<std::uint8_t>(t.second);
    return r;
}

std::string TIME_struct2string(unsigned flags, const TimeDate& date, const TimeOfDay& time) {
    // The four-digit flag affects only the month-name and numeric layouts; the internet layout
    // always prints date.year in full.
    const int year = (flags & kTimeFourDigitYear) ? date.year : short_year(date.year);
    const int day = date.day;
    const int month = date.month;
    const int hour = time.hour;
    const int minute = time.minute;

    // Month-name layouts return early and ignore the time, the separator and the seconds flag.
    if (flags & kTimeMonthName) {
        if (flags & kTimeEnglishMonth) {
            // Day 5, month 6, year 24 gives "05 June 24"; the German branch gives "05. Juni 24".
            const std::string_view name = month_name(kEnglishMonthsWithPoint, month);
            return formatted("%02d %.*s %02d", day, static_cast<int>(name.size()), name.data(),
                             year);
        }
        const std::string_view name = month_name(kGermanMonths, month);
        return formatted("%02d. %.*s %02d", day, static_cast<int>(name.size()), name.data(), year);
    }

    const char separator = (flags & kTimeCommaSeparator) ? ',' : ' ';
    if (flags & kTimeInternetStyle) {
        // Uses the three-letter names without a point, e.g. "05-Jun-2024 14:30 GMT". The hour and
        // minute are printed exactly as given.
        const std::string_view name = TIME_GetEnglishMonth(month);
        return formatted("%02d-%.*s-%02d%c%02d:%02d GMT", day, static_cast<int>(name.size()),
                         name.data(), date.year, separator, hour, minute);
    }
    if (!(flags & kTimeWithSeconds)) {
        // For example "05.06.24 14:30", or "05.06.24,14:30" with the comma flag.
        return formatted("%02d.%02d.%02d%c%02d:%02d", day, month, year, separator, hour, minute);
    }
    std::string text = formatted("%02d.%02d.%02d%c%02d:%02d:%02d", day, month, year, separator,
                                 hour, minute, static_cast<int>(time.second));
    // Hundredths appear only together with the seconds flag; without it they are dropped.
    if (flags & kTimeHundredths) {
        text += formatted(".%02d", static_cast<int>(time.hundredths));
    }
    return text;
}

std::string TIME_GetAktDateString(unsigned flags, const platform::Clock& clock) {
    const DateTimeRecords now = time_records(clock.now());
    return TIME_struct2string(flags, now.date, now.time);
}

std::string_view TIME_GetEnglishMonth(int month) {
    return month_name(kEnglishMonths, month);
}

FatDateTime TIME_struct2ffblk(const TimeDate& date, const TimeOfDay& time) {
    // A year of 1975 clamps to offset 0 and 2200 to offset 127, so the offset always fits the
    // seven year bits.
    const auto year_offset =
        static_cast<unsigned>(std::clamp(date.year, kFatFirstYear, kFatLastYear) - kFatFirstYear);
    FatDateTime fat;
    // Day and month are masked to their widths, so an out-of-range value is cut instead of
    // spilling into the next field.
    fat.date = static_cast<std::uint16_t>((date.day & kDayBits) |
                                          ((date.month & kMonthBits) << kMonthShift) |
                                          (year_offset << kYearShift));
    // Seconds are halved to fit the five-bit field: 59 s is stored as 29 and reads back as 58.
    fat.time = static_cast<std::uint16_t>(((time.second / 2u) & kHalfSecondBits) |
                                          ((time.minute & kMinuteBits) << kMinuteShift) |
                                          ((time.hour & kHourBits) << kHourShift));
    return fat;
}

DateTimeRecords TIME_ffblk2struct(std::uint16_t date_word, std::uint16_t time_word) {
    DateTimeRecords r;
    r.date.day = static_cast<std::uint8_t>(date_word & kDayBits);
    r.date.month = static_cast<std::uint8_t>((date_word >> kMonthShift) & kMonthBits);
    r.date.year = kFatFirstYear + static_cast<int>((date_word >> kYearShift) & kYearBits);
    r.time.second = static_cast<std::uint8_t>((time_word & kHalfSecondBits) * 2u);
    r.time.minute = static_cast<std::uint8_t>((time_word >> kMinuteShift) & kMinuteBits);
    r.time.hour = static_cast<std::uint8_t>((time_word >> kHourShift) & kHourBits);
    // The packed words carry no hundredths, so they are zero after unpacking.
    r.time.hundredths = 0;
    return r;
}

}  // namespace vorlund::lib
