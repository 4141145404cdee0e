/*
 * Turns date-times and byte strings into text and back under a numeric style. On the way out,
 * parts_of splits a day count and a tick count into calendar and clock parts, and a switch joins
 * zero-padded pieces of them. On the way in, slashed dates are reordered to year-month-day and
 * handed to parse_temporal, which receives the other forms unchanged apart from leading blanks.
 * The functions share no state, and text refused here comes back as an empty optional.
 */
#include "server/engine/ConvertStyles.h"

#include "server/engine/SqlTypes.h"

#include <array>

namespace rowfeed::server {

namespace {

// A tick is 100 nanoseconds, so a fraction of a second has at most seven decimal digits.
constexpr std::uint64_t ticks_per_second = 10'000'000;

// Pads with zeros on the left but never cuts: 7 in width 2 gives "07", while 123 in width 2 stays
// "123".
std::string digits(std::uint64_t value, int width) {
    std::string s = std::to_string(value);
    return s.size() < static_cast<std::size_t>(width) ? std::string(static_cast<std::size_t>(width) - s.size(), '0') + s : s;
}

struct Parts {
    int year = 1900;
    unsigned month = 1, day = 1;
    std::uint64_t hour = 0, minute = 0, second = 0, fraction = 0;     // fraction in ticks
};

Parts parts_of(const TemporalValue& v) {
    Parts p;
    // The stored day count starts at 1 January of year 1, so that date's own day number is added
    // before the calendar conversion.
    civil_from_days(v.days + days_from_civil(1, 1, 1), p.year, p.month, p.day);
    // For 13:05:09.5 the ticks are 471095000000: the fraction is 5000000, the remaining 47109
    // seconds give second 9, minute 785 % 60 = 5 and hour 13.
    std::uint64_t t = v.ticks;
    p.fraction = t % ticks_per_second;
    t /= ticks_per_second;
    p.second = t % 60;
    p.minute = t / 60 % 60;
    p.hour = t / 3600;
    return p;
}

std::string fraction_text(std::uint64_t ticks, int fraction_digits) {
    std::uint64_t unit = 1;
    // Digits beyond the scale are dropped without rounding. Scale 3 makes the unit 10000, so
    // 1239999 ticks give "123" and 50000 ticks give "005".
    for (int i = fraction_digits; i < 7; ++i) unit *= 10;
    return digits(ticks / unit, fraction_digits);
}

}  // namespace

bool is_date_style(int style) {
    switch (style) {
    case 0: case 100: case 1: case 101: case 3: case 103: case 23: case 108: case 112: case 120: case 121: case 126:
        return true;
    default:
        return false;
    }
}

bool is_binary_style(int style) { return style == 0 || style == 1 || style == 2; }

std::string temporal_text_in_style(const TemporalValue& value, int style, int fraction_digits, bool has_date) {
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const Parts p = parts_of(value);
    const std::string yyyy = digits(static_cast<std::uint64_t>(p.year), 4);
    const std::string yy = yyyy.substr(2);
    const std::string mm = digits(p.month, 2), dd = digits(p.day, 2);
    const std::string time = digits(p.hour, 2) + ":" + digits(p.minute, 2) + ":" + digits(p.second, 2);
    const std::string fraction = fraction_digits > 0 ? "." + fraction_text(p.fraction, fraction_digits) : "";
    switch (style) {
    case 1: return mm + "/" + dd + "/" + yy;
    case 101: return mm + "/" + dd + "/" + yyyy;
    case 3: return dd + "/" + mm + "/" + yy;
    case 103: return dd + "/" + mm + "/" + yyyy;
    case 23: return yyyy + "-" + mm + "-" + dd;
    case 108: return time;
    case 112: return yyyy + mm + dd;
    case 120: return yyyy + "-" + mm + "-" + dd + " " + time;
    // The fraction appears here even when it is zero, as long as the scale is above 0; style 126
    // leaves it out when there are no fraction ticks.
    case 121: return (has_date ? yyyy + "-" + mm + "-" + dd + " " : "") + time + fraction;
    case 126: return yyyy + "-" + mm + "-" + dd + "T" + time + (p.fraction ? fraction : "");
    default: {
        // 0 and 100: 'mon dd yyyy hh:miAM', day and hour padded with blanks.
        const std::uint64_t hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
        // Hours 0 and 12 have both become 12 by now, and 15 has become 3; AM or PM below still
        // comes from the 24-hour value.
        std::string day = std::to_string(p.day), hour = std::to_string(hour12);
        if (day.size() < 2) day.insert(0, " ");
        if (hour.size() < 2) hour.insert(0, " ");
        return std::string(months[p.month - 1]) + " " + day + " " + yyyy + " " + hour + ":" + digits(p.minute, 2) +
               (p.hour < 12 ? "AM" : "PM");
    }
    }
}

std::optional<TemporalValue> temporal_from_text_in_style(std::string_view text, int style) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const bool day_first = style == 3 || style == 103;
    const bool slashed = day_first || style == 1 || style == 101;
    // The shortest slashed date, such as 1/2/49, has six characters. Shorter text, text without a
    // slash and the other styles go straight to the general parser.
    if (!slashed || text.size() < 6 || text.find('/') == std::string_view::npos) return parse_temporal(text);
    // a/b/y[y..] then an optional time: reordered to the ISO form the parser reads.
    unsigned first = 0, second = 0, year = 0;
    std::size_t i = 0, year_digits = 0;
    // Reads at most four digits and leaves i on the first character not taken. The target must
    // start at zero, because digits are added to what it holds.
    auto number = [&](unsigned& out, std::size_t& count) {
        count = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && count < 4) out = out * 10 + static_cast<unsigned>(text[i++] - '0'), ++count;
        return count > 0;
    };
    std::size_t n = 0;
    if (!number(first, n) || i >= text.size() || text[i++] != '/' || !number(second, n) || i >= text.size() || text[i++] != '/' ||
        !number(year, year_digits))
        return std::nullopt;
    // Two-digit years turn at 50: 49 becomes 2049 and 50 becomes 1950. A year of one or three
    // digits is refused.
    if (year_digits == 2) year += year < 50 ? 2000 : 1900;
    else if (year_digits != 4) return std::nullopt;
    // "3/4/49 10:00" becomes "2049-04-03 10:00" under style 103 and "2049-03-04 10:00" under style
    // 101. Month and day ranges are not checked at this point.
    const unsigned month = day_first ? second : first, day = day_first ? first : second;
    const std::string iso = digits(year, 4) + "-" + digits(month, 2) + "-" + digits(day, 2) + std::string(text.substr(i));
    return parse_temporal(iso);
}

std::string binary_text_in_style(std::string_view bytes, int style) {
    if (style == 0) return std::string(bytes);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = style == 1 ? "0x" : "";
    // The unsigned type keeps bytes from 0x80 up positive, so both halves index the table within 0
    // to 15: 0xAF gives "AF".
    for (unsigned char c : bytes) {
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

// Style 1 demands the 0x prefix; under style 2 the x fails as a non-hexadecimal digit. No digits
// at all is valid and gives an empty value.
std::optional<std::string> binary_from_text_in_style(std::string_view text, int style) {
    if (style == 0) return std::string(text);
    if (style == 1) {
        if (text.size() < 2 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
        text.remove_prefix(2);
    }
    // Two digits make one byte; refusing an odd count also keeps text[i + 1] in range below.
    if (text.size() % 2) return std::nullopt;
    auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = value(text[i]), lo = value(text[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
    }
    return out;
}

}  // namespace rowfeed::server
