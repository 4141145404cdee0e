/*
 * Does decimal arithmetic on a 128-bit integer and a count of decimal places, so that 12.30 is
 * held as unscaled 1230 with scale 2. SQLite values come in through exact_from_value(), which
 * sends doubles and strings through the text parser, and go out through result_exact(). Parsing
 * and rescaling keep the magnitude within 38 digits by testing before they multiply, and return
 * nullopt for what does not fit.
 */
#include "server/engine/ExactDecimal.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace rowfeed::server {

// 38 is the limit because a signed 128-bit integer ends near 1.7 * 10^38.
std::optional<Int128> power_of_ten(int exponent) {
    if (exponent < 0 || exponent > 38) return std::nullopt;
    Int128 p = 1;
    for (int i = 0; i < exponent; ++i) p *= 10;
    return p;
}

Int128 max_decimal_magnitude() {
    static const Int128 max = *power_of_ten(38) - 1;
    return max;
}

std::optional<ExactDecimal> exact_from_text(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int exponent = 0;
    if (const auto e = text.find_first_of("eE"); e != std::string_view::npos) {
        const auto tail = text.substr(e + 1);
        // from_chars does not accept a leading plus sign, so it is skipped by hand.
        const char* first = tail.data() + (!tail.empty() && tail.front() == '+' ? 1 : 0);
        if (std::from_chars(first, tail.data() + tail.size(), exponent).ptr != tail.data() + tail.size()) return std::nullopt;
        text = text.substr(0, e);
    }
    ExactDecimal out;
    bool any = false, dot = false;
    for (char c : text) {
        if (c == '.' && !dot) { dot = true; continue; }
        if (c < '0' || c > '9') return std::nullopt;
        any = true;
        // Leading zeros use up none of the 38 digits, but after the point they still raise the
        // scale: 0.05 becomes 5 with scale 2.
        if (out.unscaled == 0 && c == '0') { if (dot) ++out.scale; continue; }
        // The limit divided by 10 is 37 nines, so a value that passes can take one more digit,
        // even a 9, and stay within 38.
        if (out.unscaled > max_decimal_magnitude() / 10) return std::nullopt;
        out.unscaled = out.unscaled * 10 + (c - '0');
        if (dot) ++out.scale;
    }
    // Refuses text without a digit, such as a lone sign or point.
    if (!any) return std::nullopt;
    out.scale -= exponent;
    // A negative scale is multiplied out: 5e3 has scale -3 and becomes 5000 with scale 0.
    if (out.scale < 0) {
        const auto p = power_of_ten(-out.scale);
        if (!p || (out.unscaled != 0 && out.unscaled > max_decimal_magnitude() / *p)) return std::nullopt;
        out.unscaled *= *p;
        out.scale = 0;
    }
    // Digits beyond what a decimal keeps (a double's subnormal tail) are rounded away.
    if (out.scale > 38) {
        auto r = rescale(out, 38);
        if (!r) return std::nullopt;
        out = *r;
    }
    // The sign comes last, because the limit tests above compare a positive magnitude.
    if (negative) out.unscaled = -out.unscaled;
    return out;
}

std::optional<ExactDecimal> exact_from_value(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
    case SQLITE_INTEGER:
        return ExactDecimal{sqlite3_value_int64(value), 0};
    case SQLITE_FLOAT: {
        const double d = sqlite3_value_double(value);
        if (!std::isfinite(d)) return std::nullopt;
        char buffer[40];
        // Gives the shortest text that reads back as the same double, so 0.1 becomes exactly 1
        // with scale 1 and not its long binary expansion.
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
        return exact_from_text(std::string_view(buffer, static_cast<std::size_t>(r.ptr - buffer)));
    }
    case SQLITE_TEXT:
        return exact_from_text(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(value)),
                                                static_cast<std::size_t>(sqlite3_value_bytes(value))));
    default:
        return std::nullopt;
    }
}

std::optional<ExactDecimal> rescale(const ExactDecimal& value, int scale) {
    if (scale == value.scale) return value;
    if (scale > value.scale) {
        const auto p = power_of_ten(scale - value.scale);
        if (!p) return std::nullopt;
        const Int128 magnitude = value.unscaled < 0 ? -value.unscaled : value.unscaled;
        if (magnitude > max_decimal_magnitude() / *p) return std::nullopt;
        return ExactDecimal{value.unscaled * *p, scale};
    }
    const int drop = value.scale - scale;
    // A magnitude below 10^38 divided by 10^39 or more always rounds to zero, and power_of_ten()
    // has no value for such an exponent.
    if (drop > 38) return ExactDecimal{0, scale};
    const Int128 p = *power_of_ten(drop);
    Int128 q = value.unscaled / p;
    const Int128 r = value.unscaled % p;
    // Rounds halves away from zero. The remainder has the sign of the value: 1.25 to one place
    // gives q = 12, r = 5 and so 1.3, and -1.25 gives -1.3.
    if ((r < 0 ? -r : r) * 2 >= p) q += value.unscaled < 0 ? -1 : 1;
    return ExactDecimal{q, scale};
}

std::string exact_to_text(const ExactDecimal& value) {
    Int128 m = value.unscaled < 0 ? -value.unscaled : value.unscaled;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
        m /= 10;
    } while (m != 0);
    if (value.scale > 0) {
        // Pads so that a digit stands before the point: 5 with scale 2 becomes "005" and then
        // "0.05".
        if (digits.size() <= static_cast<std::size_t>(value.scale))
            digits.insert(0, static_cast<std::size_t>(value.scale) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(value.scale), 1, '.');
    }
    return value.unscaled < 0 ? "-" + digits : digits;
}

// Zero for values below 1, such as 0.05; 123.45 gives 3.
int integral_digits(const ExactDecimal& value) {
    Int128 m = value.unscaled < 0 ? -value.unscaled : value.unscaled;
    for (int i = 0; i < value.scale && m != 0; ++i) m /= 10;
    int n = 0;
    for (; m != 0; m /= 10) ++n;
    return n;
}

namespace {

int significant(Int128 m) {
    if (m < 0) m = -m;
    int n = 0;
    for (; m != 0; m /= 10) ++n;
    return n;
}

}  // namespace

void result_exact(sqlite3_context* ctx, const ExactDecimal& value) {
    const auto whole = rescale(value, 0);
    // Multiplying back shows whether rounding lost anything: 5.00 gives 5 * 100 = 500 and goes out
    // as an integer, while 5.25 gives 500, not 525, and goes on. The scale must lie within 0 to 38
    // here.
    if (whole && whole->unscaled * *power_of_ten(value.scale) == value.unscaled && whole->unscaled >= INT64_MIN &&
        whole->unscaled <= INT64_MAX)
        return sqlite3_result_int64(ctx, static_cast<std::int64_t>(whole->unscaled));
    const std::string text = exact_to_text(value);
    // A double keeps any decimal of up to 15 significant digits; longer values go out as text to
    // stay exact.
    if (significant(value.unscaled) <= 15) return sqlite3_result_double(ctx, std::strtod(text.c_str(), nullptr));
    sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

}  // namespace rowfeed::server
