/*
 * Reads date, time and offset text into a day count, a tick count and an offset, and writes such
 * values back in one fixed form. Parsing moves a single Reader through the text: the date, time
 * and offset readers each take their part where the last one stopped, and the text is refused
 * unless all of it is used up. Ranges are checked while reading, so formatting can rely on them.
 * GUIDs take a similar path in two steps, first checked and capitalised, then turned into bytes,
 * and the second step relies on the first.
 */
#include "server/engine/Temporal.h"

#include "server/engine/SqlTypes.h"

#include <cctype>

namespace rowfeed::server {

namespace {

constexpr std::uint64_t ticks_per_second = 10'000'000;
// 864,000,000,000, too large for 32 bits, which is why ticks are held in 64.
constexpr std::uint64_t ticks_per_day = 86'400 * ticks_per_second;

// Days from 1 January of year 1 to 1 January 1900.
std::int32_t days_to_1900() { return -days_from_civil(1, 1, 1); }

// A cursor over the text that moves only forward. A failed digits call may already have used up
// some characters, so the callers give up on failure and don't try another form from there.
class Reader {
public:
    explicit Reader(std::string_view text) : s_(text) {}
    bool at_end() const { return i_ >= s_.size(); }
    // The '\0' at the end is neither a digit nor any character the callers ask for, so reads past
    // the end simply fail without a bounds test of their own.
    char peek() const { return at_end() ? '\0' : s_[i_]; }
    bool take(char c) {
        if (peek() != c) return false;
        ++i_;
        return true;
    }
    // Exactly n digits.
    bool digits(int n, int& value) {
        value = 0;
        for (int k = 0; k < n; ++k) {
            if (!std::isdigit(static_cast<unsigned char>(peek()))) return false;
            value = value * 10 + (s_[i_++] - '0');
        }
        return true;
    }
    std::size_t position() const { return i_; }
    void skip_blanks() {
        while (peek() == ' ') ++i_;
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

bool valid_civil(int y, int m, int d) {
    static constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Must come before the table lookup, as m - 1 is the index.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    // 2000 and 2024 are leap years, 1900 and 2023 are not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return d <= month_days[m - 1] + (m == 2 && leap ? 1 : 0);
}

bool read_date(Reader& r, TemporalValue& v) {
    int y = 0, m = 0, d = 0;
    if (!r.digits(4, y)) return false;
    // The first dash settles the form: '2024-01-15' and '20240115' are read, '2024-0115' is
    // refused.
    const bool dashed = r.take('-');
    if (!r.digits(2, m) || (dashed && !r.take('-')) || !r.digits(2, d)) return false;
    if (!valid_civil(y, m, d)) return false;
    // The shift moves the count's start to year 1, so 1 January of year 1 gives 0 and 1 January
    // 1900 gives 693595.
    v.days = days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)) + days_to_1900();
    return true;
}

bool read_time(Reader& r, TemporalValue& v) {
    int h = 0, mi = 0, sec = 0;
    if (!r.digits(2, h) || !r.take(':') || !r.digits(2, mi)) return false;
    if (r.take(':') && !r.digits(2, sec)) return false;
    std::uint64_t fraction = 0;
    if (r.take('.')) {
        // The first digit is worth a tenth of a second, and each further digit a tenth of the one
        // before: '.25' adds 2,000,000 and 500,000 ticks. After seven digits unit is 0, so more
        // digits are read but add nothing.
        std::uint64_t unit = ticks_per_second / 10;
        int digit = 0;
        bool any = false;
        while (std::isdigit(static_cast<unsigned char>(r.peek()))) {
            r.digits(1, digit);
            fraction += static_cast<std::uint64_t>(digit) * unit;
            unit /= 10;
            any = true;
        }
        if (!any) return false;
    }
    // With these limits ticks stays below ticks_per_day.
    if (h > 23 || mi > 59 || sec > 59) return false;
    v.ticks = (static_cast<std::uint64_t>(h) * 3600 + static_cast<std::uint64_t>(mi) * 60 +
               static_cast<std::uint64_t>(sec)) * ticks_per_second + fraction;
    return true;
}

bool read_offset(Reader& r, TemporalValue& v) {
    if (r.take('Z')) return true;
    // Noted before take moves past the sign. It applies to hours and minutes together, so '-05:30'
    // gives -330.
    const bool negative = r.peek() == '-';
    if (!r.take('+') && !r.take('-')) return false;
    int h = 0, m = 0;
    // 840 minutes is 14:00, the largest offset: '+14:00' passes, '+14:01' does not.
    if (!r.digits(2, h) || !r.take(':') || !r.digits(2, m) || h > 14 || m > 59 || h * 60 + m > 840) return false;
    v.offset = static_cast<std::int16_t>((negative ? -1 : 1) * (h * 60 + m));
    return true;
}

// Holds for 0 to 99 only.
std::string two(int n) { return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)}; }

}  // namespace

bool is_temporal(SqlType type) {
    return type == SqlType::Date || type == SqlType::Time || type == SqlType::DateTime2 ||
           type == SqlType::DateTimeOffset;
}

std::optional<TemporalValue> parse_temporal(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    TemporalValue v;
    Reader r(text);
    // A time alone has a ':' as its third character.
    if (text.size() > 2 && text[2] == ':') {
        // A time alone leaves days at 0 and may not carry an offset, since anything after it is
        // refused.
        if (!read_time(r, v)) return std::nullopt;
        return r.at_end() ? std::optional(v) : std::nullopt;
    }
    if (!read_date(r, v)) return std::nullopt;
    // Blanks at the ends are gone by now, so a blank or 'T' here has to lead to a time.
    if (r.take(' ') || r.take('T')) {
        r.skip_blanks();
        if (!read_time(r, v)) return std::nullopt;
    }
    r.skip_blanks();
    if (!r.at_end() && !read_offset(r, v)) return std::nullopt;
    return r.at_end() ? std::optional(v) : std::nullopt;
}

std::string format_temporal(const TemporalValue& value, SqlType type, int scale) {
    std::string out;
    if (type != SqlType::Time) {
        int y = 0;
        unsigned m = 0, d = 0;
        civil_from_days(value.days - days_to_1900(), y, m, d);
        // Adding 10000 and dropping the first digit pads the year to four: 33 becomes 10033, then
        // '0033'.
        out = std::to_string(10000 + y).substr(1) + "-" + two(static_cast<int>(m)) + "-" + two(static_cast<int>(d));
        if (type == SqlType::Date) return out;
        out += ' ';
    }
    std::uint64_t unit = 1;
    // The ticks in one step of the last digit kept: 10,000 for scale 3, 1 for scale 7.
    for (int k = scale; k < 7; ++k) unit *= 10;
    // Rounded to the scale, but never past the last instant of the day.
    std::uint64_t ticks = (value.ticks + unit / 2) / unit * unit;
    // 23:59:59.9999999 at scale 3 would round up to midnight, and becomes 23:59:59.999 instead.
    if (ticks >= ticks_per_day) ticks = (ticks_per_day - 1) / unit * unit;
    const std::uint64_t seconds = ticks / ticks_per_second;
    out += two(static_cast<int>(seconds / 3600)) + ":" + two(static_cast<int>(seconds / 60 % 60)) + ":" +
           two(static_cast<int>(seconds % 60));
    if (scale > 0) {
        // The added second puts a 1 in front that keeps the leading zeros: 50,000 ticks give
        // '10050000', then '0050000', and '005' at scale 3.
        const std::string fraction = std::to_string(ticks_per_second + ticks % ticks_per_second).substr(1);
        out += "." + fraction.substr(0, static_cast<std::size_t>(scale));
    }
    if (type == SqlType::DateTimeOffset) {
        // The sign is written apart, so -330 becomes ' -05:30'. Zero is written as ' +00:00'.
        const int minutes = value.offset < 0 ? -value.offset : value.offset;
        out += std::string(value.offset < 0 ? " -" : " +") + two(minutes / 60) + ":" + two(minutes % 60);
    }
    return out;
}

std::optional<std::string> canonical_guid(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Braces are accepted only as a pair around the full 36 characters.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return std::nullopt;
    std::string out(text);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const auto c = static_cast<unsigned char>(out[i]);
        if (dash ? c != '-' : !std::isxdigit(c)) return std::nullopt;
        out[i] = static_cast<char>(std::toupper(c));
    }
    return out;
}

// Expects the result of canonical_guid: hex knows only digits and capitals.
// 00112233-4455-6677-8899-AABBCCDDEEFF gives the bytes 33 22 11 00 55 44 77 66, then 88 to FF in
// the order written.
std::string guid_bytes(std::string_view canonical) {
    static constexpr int byte_of_pair[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
    std::string bytes(16, '\0');
    std::size_t at = 0;
    for (int pair = 0; pair < 16 && at + 1 < canonical.size(); ++pair) {
        // Each group has an even number of digits, so a dash can only stand between pairs.
        if (canonical[at] == '-') ++at;
        bytes[static_cast<std::size_t>(byte_of_pair[pair])] = static_cast<char>(hex(canonical[at]) * 16 + hex(canonical[at + 1]));
        at += 2;
    }
    return bytes;
}

}  // namespace rowfeed::server
