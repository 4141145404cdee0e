// The SQL Server types as the engine declares them to SQLite and reads them back: type names,
// the declared form kept in the schema, and the date-time forms the dialect accepts.
#pragma once

#include "server/engine/Session.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rowfeed::server {

// Parses a type as written in T-SQL ("varchar(20)", "numeric(10,2)", "INTEGER") into column.
// Also reads the declared types we write to SQLite, so one parser serves both directions.
bool parse_type(std::string_view text, ColumnInfo& column);

// The declared type written to SQLite ("VARCHAR(20)", "MONEY BLOB"). Its words give SQLite
// the affinity we want, and it reads back through parse_type to the same type.
std::string declared_type(const ColumnInfo& column);

bool is_character(SqlType type);    // char, varchar, text
bool is_binary(SqlType type);       // binary, varbinary, image
bool is_datetime(SqlType type);
bool is_integer(SqlType type);      // int family and bit
bool is_exact_decimal(SqlType type);   // money, smallmoney, numeric, decimal

// The type codes the catalogue reports: system type (xtype) and classic user type.
int xtype_of(SqlType type);
int usertype_of(SqlType type);
const char* type_name(SqlType type);

// A number token's value; false when it is not a whole number that fits.
bool parse_whole_number(std::string_view text, std::int64_t& value);

// Exact decimals: text such as '-123.4567' to a magnitude at the given scale (rounded half
// away from zero), and back. Values of more than 15 digits are stored as such text, since a
// double would lose their last digits.
bool decimal_from_text(std::string_view text, int scale, DecimalValue& value);
std::string decimal_to_text(const DecimalValue& value, int scale);
int significant_digits(std::string_view number);

// Date-times are stored as 'yyyy-mm-dd hh:mm:ss.mmm' text: sortable, readable, exact to the
// three-hundredths of a second that a datetime holds.
constexpr std::size_t canonical_datetime_size = 23;

// Accepts 'yyyymmdd[ hh:mm[:ss[.fff]]]', 'yyyy-mm-dd[( |T)hh:mm[:ss[.fff]]]', 'hh:mm[:ss[.fff]]'
// (on 1 January 1900), with optional surrounding blanks.
std::optional<DateTimeValue> parse_datetime(std::string_view text);
std::string format_datetime(const DateTimeValue& value);
// Reads the stored form; falls back to parse_datetime for anything else.
bool read_stored_datetime(std::string_view text, DateTimeValue& value);
DateTimeValue datetime_now();

// Days since 1 January 1900 and back, on the proleptic Gregorian calendar.
std::int32_t days_from_civil(int year, unsigned month, unsigned day);
void civil_from_days(std::int32_t days, int& year, unsigned& month, unsigned& day);

}  // namespace rowfeed::server
