// Exact decimal values for numeric, decimal, money and smallmoney arithmetic: a signed
// 128-bit unscaled value and its scale, read from whatever form SQLite holds (integer, the
// shortest text of a double, or the exact text kept for long values) and written back in the
// engine's stored convention.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::server {

__extension__ typedef __int128 Int128;

struct ExactDecimal {
    Int128 unscaled = 0;
    int scale = 0;
};

// 10^38 - 1, the largest magnitude a decimal(38) holds.
Int128 max_decimal_magnitude();
std::optional<Int128> power_of_ten(int exponent);

std::optional<ExactDecimal> exact_from_text(std::string_view text);
std::optional<ExactDecimal> exact_from_value(sqlite3_value* value);     // NULL and non-numbers: nullopt

// The value at another scale, rounded half away from zero; nullopt on overflow.
std::optional<ExactDecimal> rescale(const ExactDecimal& value, int scale);

std::string exact_to_text(const ExactDecimal& value);
int integral_digits(const ExactDecimal& value);

// Sets the result the way the engine stores exact values: an integer when whole and in
// range, a double when 15 significant digits hold it exactly, otherwise the exact text.
void result_exact(sqlite3_context* ctx, const ExactDecimal& value);

}  // namespace rowfeed::server
