// Calendar arithmetic for dbdatecrack, independent of any library's month numbering.
#include "dblib/date_crack.h"

namespace rowfeed::dblib {

namespace {

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Years here begin on 1 March, which puts the leap day last, so January and February count to
    // the year before.
    y -= m <= 2;
    // Division truncates toward zero; the shift by 399 rounds negative years down, keeping yoe
    // within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // March counts as month 0 and February as 11: 1 April gives (153 * 1 + 2) / 5 = 31, the days
    // of March.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civil_from_days(std::int64_t z, std::int32_t& year, std::int32_t& month, std::int32_t& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out the leap days, so that the last day of a leap year does not spill
    // into the next.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<std::int32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<std::int32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<std::int32_t>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// 0 for Sunday.
int weekday_of(std::int64_t days_since_epoch) {
    const std::int64_t w = (days_since_epoch + 4) % 7;  // 1970-01-01 was a Thursday
    return static_cast<int>(w < 0 ? w + 7 : w);
}

}  // namespace

DateParts crack_datetime(std::int32_t days, std::int32_t ticks) {
    const std::int64_t epoch_1900 = days_from_civil(1900, 1, 1);
    const std::int64_t z = epoch_1900 + days;
    DateParts p{};
    civil_from_days(z, p.year, p.month, p.day);
    p.quarter = (p.month - 1) / 3 + 1;
    const std::int64_t jan1 = days_from_civil(p.year, 1, 1);
    p.day_of_year = static_cast<std::int32_t>(z - jan1 + 1);
    p.weekday = weekday_of(z) + 1;
    // 1 January 2000 was a Saturday (6): it gives (0 + 6) / 7 + 1 = 1, and the Sunday after it (1
    // + 6) / 7 + 1 = 2.
    p.week = (p.day_of_year - 1 + weekday_of(jan1)) / 7 + 1;

    const std::int64_t t = ticks < 0 ? 0 : ticks;
    const std::int64_t seconds = t / 300;
    p.hour = static_cast<std::int32_t>(seconds / 3600);
    p.minute = static_cast<std::int32_t>(seconds / 60 % 60);
    p.second = static_cast<std::int32_t>(seconds % 60);
    // Ticks 1, 2 and 299 give 3, 7 and 997, so the rounding never carries into the seconds.
    p.millisecond = static_cast<std::int32_t>((t % 300 * 10 + 1) / 3);
    return p;
}

}  // namespace rowfeed::dblib
