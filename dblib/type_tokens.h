// Type tokens and bind types as the components expect them, from what FreeTDS reports.
#pragma once

#include <cstdint>

namespace rowfeed::dblib {

bool is_numeric(int type);

// Types the components have no form of their own for (datetimeoffset, sql_variant, any
// token outside their table): they are handed over as their text, a char column of
// text_length(type) bytes at most.
bool shown_as_text(int type);
bool is_datetimeoffset(int type);
std::int32_t text_length(int type);

// The base token of a column or value: FreeTDS may give the token of a nullable type (a
// nullable int as SQLINTN) or of TDS 7's wide and national types; the components' tables
// know only the base tokens (SQLINT4, SQLCHAR, SQLBINARY, ...), the length telling the width.
int base_type(int type, std::int32_t length);

// Whether a column is varchar or varbinary: by its type on the wire when known (0 when not),
// else by its classic user type (varchar 2, varbinary 4, sysname 9), else by FreeTDS's own
// flag, which also marks fixed types that travel with a length (char, nullable int).
bool is_variable_length(int wire_type, std::int32_t user_type, bool freetds_flag);

// The classic user type of a char, varchar, binary or varbinary column, for servers that
// send 0; any other user type is kept.
std::int32_t classic_user_type(int wire_type, std::int32_t user_type);

// The size of a value of a fixed-size type, 0 for the others.
int fixed_size(int type);

// FreeTDS's number for one of Microsoft's bind types; -1 for the numeric binds, whose value
// layout differs between the two, and for unknown ones.
int freetds_bind_type(int bind_type);

}  // namespace rowfeed::dblib
