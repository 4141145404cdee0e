// Splitting a SQLDATETIME value (days since 1 January 1900, time in 1/300 seconds) into its
// calendar parts, as dbdatecrack reports them.
#pragma once

#include <cstdint>

namespace rowfeed::dblib {

struct DateParts {
    std::int32_t year, quarter, month, day_of_year, day, week, weekday;
    std::int32_t hour, minute, second, millisecond;
};

// Month 1 to 12, day 1 to 31, weekday 1 (Sunday) to 7, week 1 to 54 counted from the week of
// 1 January with weeks starting on Sunday; milliseconds rounded from the 1/300 s ticks the way
// the server shows them (.000, .003, .007).
DateParts crack_datetime(std::int32_t days, std::int32_t ticks);

}  // namespace rowfeed::dblib
