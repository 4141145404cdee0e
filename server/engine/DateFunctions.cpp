// DATEADD, DATEDIFF, DATEPART and YEAR/MONTH/DAY over the stored date-time form, counting
// boundaries as SQL Server does (weeks start on Sunday).
#include "server/engine/DateFunctions.h"

#include "server/engine/Errors.h"
#include "server/engine/SqlTypes.h"
#include "server/engine/Tokenizer.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace rowfeed::server {

namespace {

// Unknown stands for a name part_named() does not recognise; read_part() turns it into an error
// before a result is computed.
enum class Part { Year, Quarter, Month, DayOfYear, Day, Week, Weekday, Hour, Minute, Second, Millisecond, Unknown };

// A tick is 1/300 second, the resolution of SQL Server's datetime, so a day has 25,920,000 of
// them.
constexpr std::int64_t ticks_per_second = 300;
constexpr std::int64_t ticks_per_day = 86400 * ticks_per_second;

// Matches without regard to case. Some short forms are easy to confuse: y is the day of the year,
// not the year, and m is the month while n is the minute.
Part part_named(std::string_view name) {
    const std::string n = to_lower(name);
    if (n == "year" || n == "yy" || n == "yyyy") return Part::Year;
    if (n == "quarter" || n == "qq" || n == "q") return Part::Quarter;
    if (n == "month" || n == "mm" || n == "m") return Part::Month;
    if (n == "dayofyear" || n == "dy" || n == "y") return Part::DayOfYear;
    if (n == "day" || n == "dd" || n == "d") return Part::Day;
    if (n == "week" || n == "wk" || n == "ww") return Part::Week;
    if (n == "weekday" || n == "dw") return Part::Weekday;
    if (n == "hour" || n == "hh") return Part::Hour;
    if (n == "minute" || n == "mi" || n == "n") return Part::Minute;
    if (n == "second" || n == "ss" || n == "s") return Part::Second;
    if (n == "millisecond" || n == "ms") return Part::Millisecond;
    return Part::Unknown;
}

// Rounds down where / rounds towards zero: -1 / 7 is 0, but floor_div(-1, 7) is -1. Days before
// 1900 are negative and would otherwise fall into the wrong week.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Carries the number and text through SQLite's plain error string, from which
// decode_function_error() can recover them.
void report(sqlite3_context* ctx, int number, std::string_view text) {
    const std::string encoded = encode_function_error(number, 16, 1, text);
    sqlite3_result_error(ctx, encoded.c_str(), static_cast<int>(encoded.size()));
}

// When this returns false the error result is already set, so the caller must return at once.
// Callers deal with NULL dates first, because a NULL here counts as a failed conversion.
bool read_datetime(sqlite3_context* ctx, sqlite3_value* v, DateTimeValue& out) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    if (text && read_stored_datetime(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(v))), out)) return true;
    report(ctx, 241, "Conversion failed when converting date and/or time from character string.");
    return false;
}

// False means the error is already reported, as with read_datetime().
bool read_part(sqlite3_context* ctx, sqlite3_value* v, Part& part) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    part = part_named(text ? text : "");
    if (part != Part::Unknown) return true;
    report(ctx, 155, "'" + std::string(text ? text : "") + "' is not a recognized datepart option.");
    return false;
}

// 1 January 1900 was a Monday; Sunday is day 1 of the week.
std::int64_t day_of_week(std::int32_t days) {
    // Day 0 is that Monday, so adding 1 counts from the Sunday before: day 0 gives 1 - 0 + 1 = 2,
    // and day -2, a Saturday, gives -1 + 7 + 1 = 7.
    const std::int64_t from_sunday = static_cast<std::int64_t>(days) + 1;
    return from_sunday - floor_div(from_sunday, 7) * 7 + 1;
}

std::int64_t part_of(Part part, const DateTimeValue& v) {
    int y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(v.days, y, m, d);
    const std::int64_t seconds = v.ticks / ticks_per_second;
    switch (part) {
    case Part::Year: return y;
    case Part::Quarter: return (m - 1) / 3 + 1;
    case Part::Month: return m;
    case Part::DayOfYear: return v.days - days_from_civil(y, 1, 1) + 1;
    case Part::Day: return d;
    case Part::Week: {
        const std::int32_t first = days_from_civil(y, 1, 1);
        // Counts the Sundays reached since 1 January, whose own week is number 1. In 1900, 6
        // January gives 0 - 0 + 1 = 1 and Sunday 7 January gives 1 - 0 + 1 = 2.
        return floor_div(v.days + 1, 7) - floor_div(first + 1, 7) + 1;
    }
    case Part::Weekday: return day_of_week(v.days);
    case Part::Hour: return seconds / 3600;
    case Part::Minute: return seconds / 60 % 60;
    case Part::Second: return seconds % 60;
    // Rounds to the nearest millisecond: ticks 1, 2 and 3 give 3, 7 and 10, and the last tick of a
    // second, 299, gives 997.
    case Part::Millisecond: return ((v.ticks % ticks_per_second) * 10 + 1) / 3;
    case Part::Unknown: break;
    }
    return 0;
}

// DATENAME: the month's and the weekday's English names, other parts as their numbers.
void datename_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    static constexpr const char* months[] = {"January", "February", "March", "April", "May", "June", "July",
                                             "August", "September", "October", "November", "December"};
    // Must start with Sunday, for which day_of_week() returns 1.
    static constexpr const char* weekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    Part part;
    DateTimeValue v;
    // Tested before the part name, so a NULL date gives NULL even with an unknown part.
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (!read_part(ctx, argv[0], part) || !read_datetime(ctx, argv[1], v)) return;
    const std::int64_t n = part_of(part, v);
    const std::string name = part == Part::Month ? months[n - 1] : part == Part::Weekday ? weekdays[n - 1] : std::to_string(n);
    sqlite3_result_text(ctx, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
}

// EOMONTH(date[, months to add]): the last day of the month, as a date.
void eomonth_function(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    DateTimeValue v;
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    if (!read_datetime(ctx, argv[0], v)) return;
    int year = 0;
    unsigned month = 0, day = 0;
    civil_from_days(v.days, year, month, day);
    // Counts months from year 0, with the final + 1 moving to the month after the wanted one. For
    // January 2024 this is 2024 * 12 + 0 + 0 + 1 = 24289, which splits into year 2024 and month 2;
    // the day before 1 February is the answer, so no table of month lengths is needed. A NULL
    // count reads as 0.
    std::int64_t index = static_cast<std::int64_t>(year) * 12 + month - 1 + (argc > 1 ? sqlite3_value_int64(argv[1]) : 0) + 1;
    const std::int32_t first_of_next = days_from_civil(static_cast<int>(floor_div(index, 12)), static_cast<unsigned>(index - floor_div(index, 12) * 12) + 1, 1);
    civil_from_days(first_of_next - 1, year, month, day);
    // Must come before the formatting, as the buffer has room for a four-digit year only.
    if (year < 1 || year > 9999) return report(ctx, 517, "Adding a value to a 'date' column caused an overflow.");
    char text[11];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
    sqlite3_result_text(ctx, text, 10, SQLITE_TRANSIENT);
}

void datepart_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    Part part;
    DateTimeValue v;
    if (!read_part(ctx, argv[0], part) || !read_datetime(ctx, argv[1], v)) return;
    sqlite3_result_int64(ctx, part_of(part, v));
}

// The part is fixed at compile time, so each instance is a plain function that takes the date as
// its first argument.
template <Part P>
void single_part_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    DateTimeValue v;
    if (!read_datetime(ctx, argv[0], v)) return;
    sqlite3_result_int64(ctx, part_of(P, v));
}

void dateadd_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    Part part;
    DateTimeValue v;
    if (!read_part(ctx, argv[0], part) || !read_datetime(ctx, argv[2], v)) return;
    // A fractional count loses its fraction: 1.9 adds 1.
    const std::int64_t n = sqlite3_value_int64(argv[1]);
    std::int64_t days = v.days, ticks = v.ticks;
    // Moves the date by whole months and leaves the time alone. A day the target month lacks
    // becomes its last one: 31 January 2024 plus 1 gives total 24289, so year 2024 and month 2,
    // and day 31 is cut to 29.
    auto add_months = [&](std::int64_t months) {
        int y = 0;
        unsigned m = 0, d = 0;
        civil_from_days(v.days, y, m, d);
        const std::int64_t total = static_cast<std::int64_t>(y) * 12 + (m - 1) + months;
        const int ny = static_cast<int>(floor_div(total, 12));
        const unsigned nm = static_cast<unsigned>(total - static_cast<std::int64_t>(ny) * 12 + 1);
        static constexpr unsigned month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (ny % 4 == 0 && ny % 100 != 0) || ny % 400 == 0;
        const unsigned last = month_days[nm - 1] + (nm == 2 && leap ? 1u : 0u);
        days = days_from_civil(ny, nm, d > last ? last : d);
    };
    switch (part) {
    case Part::Year: add_months(n * 12); break;
    case Part::Quarter: add_months(n * 3); break;
    case Part::Month: add_months(n); break;
    case Part::DayOfYear: case Part::Day: case Part::Weekday: days += n; break;
    case Part::Week: days += n * 7; break;
    case Part::Hour: ticks += n * 3600 * ticks_per_second; break;
    case Part::Minute: ticks += n * 60 * ticks_per_second; break;
    case Part::Second: ticks += n * ticks_per_second; break;
    // Converts at 3 ticks per 10 ms, rounding halves away from zero: 1 ms adds (3 + 5) / 10 = 0
    // ticks, 2 ms add 1, 5 ms add 2, and -2 ms take 1 off.
    case Part::Millisecond: ticks += (n * 3 + (n >= 0 ? 5 : -5)) / 10; break;
    case Part::Unknown: break;
    }
    // Carries whole days out of ticks, downwards when negative: -300 ticks, one second before
    // midnight, become the previous day and tick 25,919,700. days must be updated first, because
    // the next line changes ticks.
    days += floor_div(ticks, ticks_per_day);
    ticks -= floor_div(ticks, ticks_per_day) * ticks_per_day;
    // Checked while days is still 64 bits wide; only a value in this range is narrowed below.
    if (days < days_from_civil(1753, 1, 1) || days > days_from_civil(9999, 12, 31))
        return report(ctx, 517, "Adding a value to a 'datetime' column caused an overflow.");
    DateTimeValue out;
    out.days = static_cast<std::int32_t>(days);
    out.ticks = static_cast<std::uint32_t>(ticks);
    const std::string text = format_datetime(out);
    sqlite3_result_text(ctx, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Boundaries of the part crossed from a to b.
std::int64_t boundary(Part part, const DateTimeValue& v) {
    // The cases below return positions on a running scale, of which only the difference has a
    // meaning. Month therefore needs no - 1, since the offset cancels out.
    const std::int64_t total_ticks = static_cast<std::int64_t>(v.days) * ticks_per_day + v.ticks;
    int y = 0;
    unsigned m = 0, d = 0;
    civil_from_days(v.days, y, m, d);
    switch (part) {
    case Part::Year: return y;
    case Part::Quarter: return static_cast<std::int64_t>(y) * 4 + (m - 1) / 3;
    case Part::Month: return static_cast<std::int64_t>(y) * 12 + m;
    // The number changes between Saturday and Sunday: 6 January 1900 is day 5 and gives 0, 7
    // January gives 1.
    case Part::Week: return floor_div(v.days + 1, 7);
    case Part::Hour: return floor_div(total_ticks, 3600 * ticks_per_second);
    case Part::Minute: return floor_div(total_ticks, 60 * ticks_per_second);
    case Part::Second: return floor_div(total_ticks, ticks_per_second);
    case Part::Millisecond: return (total_ticks * 10 + 1) / 3;
    // Day, DayOfYear and Weekday alike count the midnights between the dates.
    default: return v.days;
    }
}

void datediff_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL)
        return sqlite3_result_null(ctx);
    Part part;
    DateTimeValue a, b;
    if (!read_part(ctx, argv[0], part) || !read_datetime(ctx, argv[1], a) || !read_datetime(ctx, argv[2], b)) return;
    // Negative when the second date is earlier. Elapsed time does not matter: from 23:59 on 31
    // December to 00:00 on 1 January is 1 for year as well as for minute.
    sqlite3_result_int64(ctx, boundary(part, b) - boundary(part, a));
}

}  // namespace

void register_date_functions(sqlite3* db) {
    struct Entry {
        const char* name;
        int args;
        void (*fn)(sqlite3_context*, int, sqlite3_value**);
    };
    // SQLite picks a function by name and argument count, which is why rf_eomonth is listed twice.
    static constexpr Entry entries[] = {
        {"rf_datepart", 2, datepart_function},
        {"rf_datename", 2, datename_function},
        {"rf_eomonth", 1, eomonth_function},
        {"rf_eomonth", 2, eomonth_function},
        {"rf_dateadd", 3, dateadd_function},
        {"rf_datediff", 3, datediff_function},
        {"rf_year", 1, single_part_function<Part::Year>},
        {"rf_month", 1, single_part_function<Part::Month>},
        {"rf_day", 1, single_part_function<Part::Day>},
    };
    // SQLITE_DETERMINISTIC requires that equal arguments give equal results, so a function that
    // reads the clock must not join this table.
    for (const auto& e : entries)
        sqlite3_create_function_v2(db, e.name, e.args, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, e.fn, nullptr,
                                   nullptr, nullptr);
}

}  // namespace rowfeed::server
