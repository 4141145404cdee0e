// The result type of a T-SQL operator, as SQL Server derives it from its operands: the
// higher of two integer types, the precision and scale of an exact decimal result, the length
// of a concatenation. The translator uses these to describe result columns and to choose the
// checked function that computes each operation.
#pragma once

#include "server/engine/Session.h"

#include <optional>

namespace rowfeed::server {

// How an operation is computed: by SQLite as written, in checked integers, in exact decimals.
enum class Arithmetic { Plain, Integer, Exact };

struct OperatorResult {
    ColumnInfo type;
    Arithmetic arithmetic = Arithmetic::Plain;
};

// op is one of + - * / %. nullopt when the operand types give no known result (then SQLite's
// own operation runs, as before).
std::optional<OperatorResult> operator_result(const ColumnInfo& left, char op, const ColumnInfo& right);

// The precision and scale an exact operand counts with: numeric as declared, money as
// (19,4), smallmoney as (10,4), the integer types as (19|10|5|3|1, 0).
std::pair<int, int> decimal_shape(const ColumnInfo& type);

// The largest varchar(n) and varbinary(n) length; longer values are (max) types.
constexpr std::uint32_t max_inline_length = 8000;

}  // namespace rowfeed::server
