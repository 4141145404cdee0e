// Mapping FreeTDS's type reporting onto the tokens the components' tables use.
#include "dblib/type_tokens.h"

#include <iterator>

#include "client/DBLib.h"

namespace rowfeed::dblib {

namespace {

using namespace mvSQLdb;

constexpr int sql_int8 = 0x7F;
constexpr int sql_bitn = 0x68;
constexpr int sql_ntext = 0x63;
// TDS 7's wide char, varchar, binary and varbinary, and national char and varchar.
constexpr int wide_varchar = 0xA7, wide_char = 0xAF, wide_varbinary = 0xA5, wide_binary = 0xAD;
constexpr int national_varchar = 0xE7, national_char = 0xEF;
constexpr int datetimeoffset = 0x2B;

}  // namespace

bool is_numeric(int type) { return type == SQLDECIMAL || type == SQLNUMERIC; }

bool is_datetimeoffset(int type) { return type == datetimeoffset; }

// The tokens the components know a form for; everything else travels as text.
bool shown_as_text(int type) {
    switch (base_type(type, 4)) {
    case SQLIMAGE: case SQLTEXT: case SQLVARBINARY: case SQLVARCHAR: case SQLBINARY: case SQLCHAR:
    case SQLINT1: case SQLBIT: case SQLINT2: case SQLINT4: case sql_int8: case SQLDATETIM4: case SQLFLT4:
    case SQLMONEY: case SQLDATETIME: case SQLFLT8: case SQLDECIMAL: case SQLNUMERIC: case SQLMONEY4:
    case SQLUNIQUE: case SQLDATE: case SQLTIME: case SQLDATETIME2:
        return false;
    default:
        return true;
    }
}

// 'yyyy-mm-dd hh:mm:ss.fffffff +hh:mm' for a datetimeoffset; at most 8000 bytes of any other.
std::int32_t text_length(int type) { return type == datetimeoffset ? 34 : 8000; }

int base_type(int type, std::int32_t length) {
    switch (type) {
    case SQLINTN:
        return length == 1 ? SQLINT1 : length == 2 ? SQLINT2 : length == 8 ? sql_int8 : SQLINT4;
    case SQLFLTN:
        return length == 4 ? SQLFLT4 : SQLFLT8;
    case SQLMONEYN:
        return length == 4 ? SQLMONEY4 : SQLMONEY;
    case SQLDATETIMN:
        return length == 4 ? SQLDATETIM4 : SQLDATETIME;
    case sql_bitn:
        return SQLBIT;
    case wide_varchar: case wide_char: case national_varchar: case national_char:
        return SQLCHAR;
    case wide_varbinary: case wide_binary:
        return SQLBINARY;
    case sql_ntext:
        return SQLTEXT;
    default:
        return type;
    }
}

bool is_variable_length(int wire_type, std::int32_t user_type, bool freetds_flag) {
    switch (wire_type) {
    case 0:
        break;
    case SQLVARCHAR: case SQLVARBINARY: case wide_varchar: case wide_varbinary:
    case national_varchar:
        return true;
    default:
        return false;
    }
    switch (user_type) {
    case 0:
        return freetds_flag;
    case 2: case 4: case 9:
        return true;
    default:
        return false;
    }
}

std::int32_t classic_user_type(int wire_type, std::int32_t user_type) {
    if (user_type != 0)
        return user_type;
    switch (wire_type) {
    case SQLCHAR: case wide_char: case national_char: return 1;
    case SQLVARCHAR: case wide_varchar: case national_varchar: return 2;
    case SQLBINARY: case wide_binary: return 3;
    case SQLVARBINARY: case wide_varbinary: return 4;
    default: return 0;
    }
}

int fixed_size(int type) {
    switch (type) {
    case SQLINT1: case SQLBIT: return 1;
    case SQLINT2: return 2;
    case SQLINT4: case SQLFLT4: case SQLMONEY4: case SQLDATETIM4: return 4;
    case SQLFLT8: case SQLMONEY: case SQLDATETIME: case sql_int8: return 8;
    default: return 0;
    }
}

int freetds_bind_type(int bind_type) {
    // Indexed by Microsoft's number: tiny, small, int, char, binary, bit, datetime, money,
    // float, string, blank-trimmed string, varying char, varying binary, real, small money,
    // small datetime.
    static constexpr int freetds[] = {-1, 6, 7, 8, 0, 15, 16, 11, 13, 9, 1, 2, 3, 4, 10, 14, 12};
    return bind_type >= 0 && bind_type < static_cast<int>(std::size(freetds)) ? freetds[bind_type]
                                                                              : -1;
}

}  // namespace rowfeed::dblib
