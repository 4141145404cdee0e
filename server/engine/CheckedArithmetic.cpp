/*
 * Supplies SQL functions that redo arithmetic within SQL Server's result ranges and with its error
 * numbers. The scalar functions take the operands as arguments 0 and 2 with the operator between
 * them, and give NULL if either is NULL. Integers are computed in 64 bits and then held to the
 * named type, while decimals are 128-bit unscaled integers paired with a scale. The aggregates
 * share one step function and one closing check, and differ only in the last division. Overflow
 * and division by zero go through report_arithmetic_fault, other errors through raise.
 */
#include "server/engine/CheckedArithmetic.h"

#include "server/engine/ArithmeticFault.h"
#include "server/engine/Errors.h"
#include "server/engine/ExactDecimal.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace rowfeed::server {

namespace {

// The view points into memory that SQLite owns, so it must not be kept beyond the call. The text
// is fetched before its byte count so that the count refers to the UTF-8 form. NULL gives an empty
// view.
std::string_view text_arg(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_value_bytes(v))) : std::string_view();
}

// sqlite3_result_error carries a message string, so the error number, severity 16 and state are
// encoded into that text.
void raise(sqlite3_context* ctx, int number, int state, std::string_view text) {
    const std::string encoded = encode_function_error(number, 16, state, text);
    sqlite3_result_error(ctx, encoded.c_str(), static_cast<int>(encoded.size()));
}

// Unlike raise, this leaves the outcome to report_arithmetic_fault, because the session's settings
// decide what the fault gives.
void overflow(sqlite3_context* ctx, std::string_view type) {
    report_arithmetic_fault(ctx, ArithmeticFault::Overflow, 8115, 2,
                            "Arithmetic overflow error converting expression to data type " + std::string(type) + ".");
}

void divide_by_zero(sqlite3_context* ctx) {
    report_arithmetic_fault(ctx, ArithmeticFault::DivideByZero, 8134, 1, "Divide by zero error encountered.");
}

struct IntegerRange {
    std::int64_t low, high;
};

IntegerRange range_of(std::string_view type) {
    if (type == "tinyint") return {0, 255};
    if (type == "smallint") return {-32768, 32767};
    if (type == "bigint") return {INT64_MIN, INT64_MAX};
    // Any other name, "int" among them, gets the 32-bit range.
    return {INT32_MIN, INT32_MAX};
}

// A value that is not a whole number where the types promised one (an AVG, a variable
// given text) is computed as SQLite computes it.
void approximate_operation(sqlite3_context* ctx, double x, char op, double y) {
    if ((op == '/' || op == '%') && y == 0) return divide_by_zero(ctx);
    switch (op) {
    case '+': return sqlite3_result_double(ctx, x + y);
    case '-': return sqlite3_result_double(ctx, x - y);
    case '*': return sqlite3_result_double(ctx, x * y);
    case '/': return sqlite3_result_double(ctx, x / y);
    // fmod keeps the sign of the dividend, as the integer remainder does: -7.5 % 2 gives -1.5.
    default: return sqlite3_result_double(ctx, std::fmod(x, y));
    }
}

// Computes in 64 bits first and narrows afterwards. For 'tinyint', 200 + 100 gives 300 without
// wrapping, but 300 is above 255 and so becomes an overflow.
void integer_operation(sqlite3_context* ctx, int, sqlite3_value** argv) {
    sqlite3_value* a = argv[0];
    sqlite3_value* b = argv[2];
    // Tested before the operator is looked at, so NULL / 0 is NULL and not a division fault.
    if (sqlite3_value_type(a) == SQLITE_NULL || sqlite3_value_type(b) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string_view type = text_arg(argv[3]);
    const char op = text_arg(argv[1]).empty() ? '+' : text_arg(argv[1])[0];
    // The numeric type also accepts text that looks like a number: '12' stays on the integer path,
    // while '1.5' goes to the floating-point one.
    if (sqlite3_value_numeric_type(a) != SQLITE_INTEGER || sqlite3_value_numeric_type(b) != SQLITE_INTEGER)
        return approximate_operation(ctx, sqlite3_value_double(a), op, sqlite3_value_double(b));
    const std::int64_t x = sqlite3_value_int64(a), y = sqlite3_value_int64(b);
    std::int64_t r = 0;
    bool wrapped = false;
    switch (op) {
    case '+': wrapped = __builtin_add_overflow(x, y, &r); break;
    case '-': wrapped = __builtin_sub_overflow(x, y, &r); break;
    case '*': wrapped = __builtin_mul_overflow(x, y, &r); break;
    case '/': case '%':
        if (y == 0) return divide_by_zero(ctx);
        // This quotient, 2^63, does not fit in 64 bits, and C++ leaves both operators undefined
        // for the pair. Division therefore counts as overflow, while the remainder is simply 0.
        if (x == INT64_MIN && y == -1) { wrapped = op == '/'; r = 0; break; }
        r = op == '/' ? x / y : x % y;
        break;
    default: return raise(ctx, 102, 1, "Incorrect syntax near '" + std::string(1, op) + "'.");
    }
    const IntegerRange range = range_of(type);
    // After a wrap r holds a meaningless value, so the flag is needed as well as the range. For
    // bigint the range admits every 64-bit value and only the flag can detect overflow.
    if (wrapped || r < range.low || r > range.high) return overflow(ctx, type);
    sqlite3_result_int64(ctx, r);
}

// The largest unscaled magnitude of the result type at its scale.
Int128 limit_of(std::string_view type, int precision) {
    if (type == "money") return INT64_MAX;
    if (type == "smallmoney") return INT32_MAX;
    // A precision of 5 gives 99999, which at scale 2 stands for 999.99. The precision must be one
    // for which power_of_ten has a value, since the result is dereferenced unchecked.
    return *power_of_ten(precision) - 1;
}

// An empty result means overflow unless zero_divisor was set, so the caller must look at that flag
// first.
std::optional<ExactDecimal> exact_operation(ExactDecimal a, char op, ExactDecimal b, int scale, bool& zero_divisor) {
    Int128 r = 0;
    switch (op) {
    case '+': case '-': case '%': {
        // Both operands are brought to the larger scale: 1.5 + 0.25 becomes 150 + 25 = 175 at
        // scale 2, which is 1.75.
        const int common = std::max(a.scale, b.scale);
        const auto x = rescale(a, common), y = rescale(b, common);
        if (!x || !y) return std::nullopt;
        if (op == '%') {
            if (y->unscaled == 0) { zero_divisor = true; return std::nullopt; }
            return rescale(ExactDecimal{x->unscaled % y->unscaled, common}, scale);
        }
        if (op == '+' ? __builtin_add_overflow(x->unscaled, y->unscaled, &r) : __builtin_sub_overflow(x->unscaled, y->unscaled, &r))
            return std::nullopt;
        return rescale(ExactDecimal{r, common}, scale);
    }
    case '*':
        if (__builtin_mul_overflow(a.unscaled, b.unscaled, &r)) return std::nullopt;
        // Scales add under multiplication: 1.5 * 0.25 is 15 * 25 = 375 at scale 3, which is then
        // brought to the result scale.
        return rescale(ExactDecimal{r, a.scale + b.scale}, scale);
    default: {
        if (b.unscaled == 0) { zero_divisor = true; return std::nullopt; }
        // a / b at the result scale, truncated as SQL Server truncates a decimal quotient.
        const int shift = scale - a.scale + b.scale;
        // For 1.0 / 0.03 at scale 4 the shift is 4 - 1 + 2 = 5, so 10 * 100000 / 3 gives 333333,
        // which is 33.3333.
        Int128 numerator = a.unscaled, denominator = b.unscaled;
        if (shift >= 0) {
            const auto p = power_of_ten(shift);
            if (!p || __builtin_mul_overflow(numerator, *p, &numerator)) return std::nullopt;
        } else {
            // With a negative shift the divisor is enlarged instead, so the division below remains
            // the only step that truncates.
            const auto p = power_of_ten(-shift);
            if (!p || __builtin_mul_overflow(denominator, *p, &denominator)) return std::nullopt;
        }
        return ExactDecimal{numerator / denominator, scale};
    }
    }
}

void decimal_operation(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[2]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    const std::string_view type = text_arg(argv[5]);
    const auto a = exact_from_value(argv[0]);
    const auto b = exact_from_value(argv[2]);
    if (!a || !b) return raise(ctx, 8114, 5, "Error converting data type varchar to " + std::string(type) + ".");
    const int precision = sqlite3_value_int(argv[3]);
    const int scale = sqlite3_value_int(argv[4]);
    bool zero_divisor = false;
    const char op = text_arg(argv[1]).empty() ? '+' : text_arg(argv[1])[0];
    const auto r = exact_operation(*a, op, *b, scale, zero_divisor);
    // Comes before the overflow test because r is empty in both cases.
    if (zero_divisor) return divide_by_zero(ctx);
    if (!r || (r->unscaled < 0 ? -r->unscaled : r->unscaled) > limit_of(type, precision)) return overflow(ctx, type);
    result_exact(ctx, *r);
}

// Sums at a fixed scale in 128 bits; a double that holds at most 15 digits at that scale
// converts by rounding, which is exact for the values the engine stores as doubles. SQLite
// aligns an aggregate's state to 8 bytes only, so the total is kept as two halves.
struct ExactSum {
    // SQLite hands out the aggregate state as zeroed memory and no constructor runs, so the
    // default of each field must stay zero or false.
    std::uint64_t low = 0;
    std::int64_t high = 0;
    std::int64_t count = 0;
    int scale = 0;
    bool overflowed = false;
    bool bad = false;

    Int128 total() const { return static_cast<Int128>(high) * (static_cast<Int128>(1) << 64) + static_cast<Int128>(low); }
    void set_total(Int128 t) {
        low = static_cast<std::uint64_t>(t);
        // Subtracting low leaves an exact multiple of 2^64, which also works for negative totals:
        // -1 splits into low 2^64 - 1 and high -1.
        high = static_cast<std::int64_t>((t - static_cast<Int128>(low)) / (static_cast<Int128>(1) << 64));
    }
};

// Returns false only for overflow. A value that cannot be read as a number sets bad and returns
// true, so that it gets its own error at the end.
bool add_value(ExactSum& sum, sqlite3_value* v) {
    Int128 unscaled = 0;
    const Int128 factor = *power_of_ten(sum.scale);
    if (sqlite3_value_type(v) == SQLITE_INTEGER) {
        if (__builtin_mul_overflow(static_cast<Int128>(sqlite3_value_int64(v)), factor, &unscaled)) return false;
    } else if (const double d = sqlite3_value_double(v) * static_cast<double>(factor);
               sqlite3_value_type(v) == SQLITE_FLOAT && std::fabs(d) < 1e15) {
        // Rounding removes the binary error of the product: 0.29 at scale 2 multiplies to just
        // under 29 and becomes 29.
        unscaled = static_cast<Int128>(std::llround(d));
    } else {
        const auto exact = exact_from_value(v);
        if (!exact) { sum.bad = true; return true; }
        const auto at_scale = rescale(*exact, sum.scale);
        if (!at_scale) return false;
        unscaled = at_scale->unscaled;
    }
    Int128 total = 0;
    if (__builtin_add_overflow(sum.total(), unscaled, &total)) return false;
    sum.set_total(total);
    return true;
}

void sum_step(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // Leaves before any state is allocated, so a group holding only NULLs ends as NULL.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return;
    auto* sum = static_cast<ExactSum*>(sqlite3_aggregate_context(ctx, sizeof(ExactSum)));
    if (!sum) return sqlite3_result_error_nomem(ctx);
    // The scale of the first value that is not NULL holds for the whole group.
    if (sum->count == 0) sum->scale = sqlite3_value_int(argv[1]);
    ++sum->count;
    if (!sum->overflowed && !add_value(*sum, argv[0])) sum->overflowed = true;
}

// Sets the SQL result itself whenever it returns null, so the callers then have nothing left to
// do. The size 0 asks for existing state without allocating any.
ExactSum* finished_sum(sqlite3_context* ctx) {
    auto* sum = static_cast<ExactSum*>(sqlite3_aggregate_context(ctx, 0));
    if (!sum || sum->count == 0) { sqlite3_result_null(ctx); return nullptr; }
    if (sum->bad) { raise(ctx, 8117, 1, "Operand data type varchar is invalid for sum operator."); return nullptr; }
    const Int128 total = sum->total();
    if (sum->overflowed || (total < 0 ? -total : total) > max_decimal_magnitude()) {
        overflow(ctx, "numeric");
        return nullptr;
    }
    return sum;
}

void sum_final(sqlite3_context* ctx) {
    if (const ExactSum* sum = finished_sum(ctx)) result_exact(ctx, ExactDecimal{sum->total(), sum->scale});
}

// The mean at the sum's scale, truncated as a decimal quotient is.
void avg_final(sqlite3_context* ctx) {
    // Only values that were not NULL are counted. A sum of 1.00 over three values is 100 / 3 = 33
    // at scale 2, or 0.33.
    if (const ExactSum* sum = finished_sum(ctx))
        result_exact(ctx, ExactDecimal{sum->total() / sum->count, sum->scale});
}

}  // namespace

// The session values become the user data of each function and no destructor is given, so they
// must outlive the registrations. The argument counts must match the argv indexes that the
// functions read.
void register_checked_arithmetic(sqlite3* db, SessionValues* values) {
    constexpr int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "rf_int", 4, flags, values, integer_operation, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "rf_dec", 6, flags, values, decimal_operation, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "rf_xsum", 2, flags, values, nullptr, sum_step, sum_final, nullptr);
    sqlite3_create_function_v2(db, "rf_xavg", 2, flags, values, nullptr, sum_step, avg_final, nullptr);
}

}  // namespace rowfeed::server
