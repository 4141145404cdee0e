/*
 * Works out the type of a binary T-SQL operation from its operand types and says which arithmetic
 * should compute it. operator_result tries the families in order: character, approximate, integer,
 * money, then decimal, and each test relies on the earlier ones having returned. The decimal case
 * turns both operands into a precision and scale through decimal_shape, applies the operator's
 * formula and then cuts the result to 38 digits. Nothing here keeps state.
 */
#include "server/engine/TypeRules.h"

#include "server/engine/SqlTypes.h"

#include <algorithm>

namespace rowfeed::server {

namespace {

// Integer types in rising precedence; bit counts as int in arithmetic.
int integer_rank(SqlType t) {
    switch (t) {
    case SqlType::TinyInt: return 1;
    case SqlType::SmallInt: return 2;
    case SqlType::BigInt: return 4;
    // Int and Bit share this rank, so bit with tinyint ranks above tinyint and gives int.
    default: return 3;
    }
}

bool is_money(SqlType t) { return t == SqlType::Money || t == SqlType::SmallMoney; }
bool is_approximate(SqlType t) { return t == SqlType::Float || t == SqlType::Real; }

ColumnInfo numeric_type(int precision, int scale) {
    ColumnInfo c;
    c.type = SqlType::Numeric;
    c.precision = static_cast<std::uint8_t>(precision);
    c.scale = static_cast<std::uint8_t>(scale);
    return c;
}

ColumnInfo plain_type(SqlType type, std::uint32_t length = 0) {
    ColumnInfo c;
    c.type = type;
    c.length = length;
    return c;
}

// Precision above 38: the integral digits are kept and the scale gives way, down to 6 for
// multiplication and division, as SQL Server reduces it.
ColumnInfo bounded_numeric(int precision, int scale, char op) {
    if (precision <= 38) return numeric_type(precision, scale);
    const int integral = precision - scale;
    // Addition, subtraction and remainder give up scale to keep the integral digits: (40,10) has
    // 30 of them and becomes (38,8). With more than 38 the scale is 0.
    if (op == '+' || op == '-' || op == '%') return numeric_type(38, std::max(0, 38 - integral));
    // Under 32 integral digits the scale takes what room is left: (40,15) has 25 and becomes
    // (38,13).
    if (integral < 32) return numeric_type(38, std::min(scale, 38 - integral));
    return numeric_type(38, std::min(scale, 6));
}

ColumnInfo decimal_result(std::pair<int, int> a, char op, std::pair<int, int> b) {
    const auto [p1, s1] = a;
    const auto [p2, s2] = b;
    switch (op) {
    case '+': case '-': {
        const int s = std::max(s1, s2);
        // The larger integral part, one digit for a carry, and the larger scale: (10,2) + (5,4)
        // gives 8 + 1 + 4, so (13,4).
        return bounded_numeric(s + std::max(p1 - s1, p2 - s2) + 1, s, op);
    }
    case '*':
        // (10,2) * (5,3) gives (16,5).
        return bounded_numeric(p1 + p2 + 1, s1 + s2, op);
    case '/': {
        // The scale is at least 6. For (10,2) / (5,0) it is 2 + 5 + 1 = 8, and the precision is 10
        // - 2 + 0 + 8 = 16.
        const int s = std::max(6, s1 + p2 + 1);
        return bounded_numeric(p1 - s1 + s2 + s, s, op);
    }
    default: {
        const int s = std::max(s1, s2);
        // A remainder is no larger than either operand's integral part allows, so the smaller one
        // counts: (10,2) % (5,4) gives (5,4).
        return bounded_numeric(std::min(p1 - s1, p2 - s2) + s, s, op);
    }
    }
}

}  // namespace

std::pair<int, int> decimal_shape(const ColumnInfo& type) {
    switch (type.type) {
    case SqlType::Money: return {19, 4};
    case SqlType::SmallMoney: return {10, 4};
    case SqlType::BigInt: return {19, 0};
    case SqlType::SmallInt: return {5, 0};
    case SqlType::TinyInt: return {3, 0};
    case SqlType::Bit: return {1, 0};
    case SqlType::Numeric: case SqlType::Decimal: return {type.precision, type.scale};
    default: return {type.precision ? type.precision : 10, 0};     // a literal counts its digits
    }
}

std::optional<OperatorResult> operator_result(const ColumnInfo& left, char op, const ColumnInfo& right) {
    const SqlType a = left.type, b = right.type;
    if (is_character(a) && is_character(b)) {
        // Strings can only be concatenated; other operators on them have no known result.
        if (op != '+') return std::nullopt;
        if (a == SqlType::Text || b == SqlType::Text) return OperatorResult{plain_type(SqlType::Text, 16), Arithmetic::Plain};
        // varchar(30) + varchar(20) gives varchar(50), and two of 5000 stop at 8000.
        const std::uint32_t length = std::min(max_inline_length, left.length + right.length);
        return OperatorResult{plain_type(SqlType::VarChar, length), Arithmetic::Plain};
    }
    const bool a_number = is_integer(a) || is_exact_decimal(a) || is_approximate(a);
    const bool b_number = is_integer(b) || is_exact_decimal(b) || is_approximate(b);
    // A string with a number, or a type outside these families, also gives no known result.
    if (!a_number || !b_number) return std::nullopt;
    // Tested before the exact types because one approximate operand makes the whole result
    // approximate; only real with real stays real.
    if (is_approximate(a) || is_approximate(b)) {
        const SqlType t = a == SqlType::Real && b == SqlType::Real ? SqlType::Real : SqlType::Float;
        return OperatorResult{plain_type(t), Arithmetic::Plain};
    }
    if (is_integer(a) && is_integer(b)) {
        // The higher rank wins and a tie takes the left type. Bit is replaced by int, so bit + bit
        // gives int.
        const SqlType t = integer_rank(a) >= integer_rank(b) ? (a == SqlType::Bit ? SqlType::Int : a)
                                                               : (b == SqlType::Bit ? SqlType::Int : b);
        return OperatorResult{plain_type(t), Arithmetic::Integer};
    }
    // Money wins over the integers and over money's smaller kind; numeric wins over money.
    const bool numeric_side = a == SqlType::Numeric || a == SqlType::Decimal || b == SqlType::Numeric || b == SqlType::Decimal;
    if (!numeric_side && (is_money(a) || is_money(b))) {
        const SqlType t = a == SqlType::Money || b == SqlType::Money ? SqlType::Money : SqlType::SmallMoney;
        return OperatorResult{plain_type(t), Arithmetic::Exact};
    }
    // Integers and money take part here by their shapes: int with numeric(5,2) under + is (10,0)
    // and (5,2), which gives (13,2).
    return OperatorResult{decimal_result(decimal_shape(left), op, decimal_shape(right)), Arithmetic::Exact};
}

}  // namespace rowfeed::server
