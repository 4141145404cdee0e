// What DB-Library makes of the tokens the server writes: every column type, NOT NULL and
// nullable, with edge values and NULLs, text pointers, column flags, and RPC parameters of
// every DB-Library type as FreeTDS sends them. A scripted session supplies exact results.
#include "tests/server/DbLib.h"
#include "tests/server/ScriptedServer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace rowfeed::server {
namespace {

using test::Script;
using test::ScriptedServer;

// The Integer kind also stands for bit, money and smallmoney in this file. Money is passed as a
// count of ten-thousandths, so integer(-50000) would be -5.0000.
Value integer(std::int64_t v) {
    Value x;
    x.kind = Value::Kind::Integer;
    x.integer = v;
    return x;
}
// Float and real columns both take a double. For the real case, real(-2.5) is expected to reach
// the client as the four bytes of -2.5f.
Value real(double v) {
    Value x;
    x.kind = Value::Kind::Float;
    x.real = v;
    return x;
}
// Serves character, binary, text and image values, and the date and time types given as text. The
// string is kept by length, so zero bytes inside it survive.
Value bytes(std::string v) {
    Value x;
    x.kind = Value::Kind::Bytes;
    x.bytes = std::move(v);
    // A recognisable pointer, A0 to AF, and the timestamp below go into every bytes value, so a
    // test can tell that dbtxptr and dbtxtimestamp return what the server was given and not zeros.
    for (std::size_t i = 0; i < 16; ++i)
        x.text_pointer.pointer[i] = static_cast<std::uint8_t>(0xA0 + i);
    x.text_pointer.timestamp = {1, 2, 3, 4, 5, 6, 7, 8};
    return x;
}
// Days count from 1 January 1900 and ticks are 1/300 of a second since midnight. A day has 86400 *
// 300 = 25920000 ticks, so 25919999 is the last valid one.
Value datetime(std::int32_t days, std::uint32_t ticks) {
    Value x;
    x.kind = Value::Kind::DateTime;
    x.datetime = {days, ticks};
    return x;
}
// The magnitude is the unscaled number; the scale comes from the column. With scale 2,
// decimal(true, 1234567890) reads as -12345678.90.
Value decimal(bool negative, std::uint64_t magnitude) {
    Value x;
    x.kind = Value::Kind::Decimal;
    x.decimal.negative = negative;
    // Least significant byte first: 1234567890 is 0x499602D2 and is stored as D2 02 96 49. Only
    // the low eight bytes are set here, which is as much as a 64-bit magnitude can fill.
    for (int i = 0; i < 8; ++i)
        x.decimal.magnitude[i] = static_cast<std::uint8_t>(magnitude >> (8 * i));
    return x;
}
// Gives the low n bytes of v, least significant first, whatever the host's byte order: le(0x8000,
// 2) is 00 80. n must not exceed 8, because a shift by 64 bits or more is undefined.
std::string le(std::uint64_t v, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s.push_back(static_cast<char>(v >> (8 * i)));
    return s;
}
// Copies the object's bytes in host order, so the argument's type sets the length: raw_of(-2.5f)
// gives 4 bytes, raw_of(-2.5) would give 8. T must be trivially copyable.
template <typename T>
std::string raw_of(T v) {
    std::string s(sizeof v, '\0');
    std::memcpy(s.data(), &v, sizeof v);
    return s;
}

// One row of the type table: what the script sends for a column, then what DB-Library must report
// for it. The script and the test walk the same table, so one entry covers both sides.
struct TypeCase {
    const char* name;
    SqlType type;
    std::uint32_t length;
    std::uint8_t precision;
    std::uint8_t scale;
    Value value;
    int db_type;                                // what dbcoltype reports
    // What dbcolutype reports. It tells apart types that share a DB-Library type: char and varchar
    // both arrive as SYBCHAR, but with user types 1 and 2.
    int user_type;
    // What dbcollen reports. Zero means the length is not checked, as for numeric and decimal.
    int column_length;
    std::string expected;                       // dbdata's bytes, or dbconvert's text
};

// In UTF-8 this is 10000 + 2 + 3 = 10005 bytes, more than the 8000 a plain varchar can hold. The
// multi-byte characters come last, so a cut or a wrong conversion at the end shows up.
const std::string long_text = std::string(10000, 'x') + "ü€";

// Called once by the script for each batch and once by the test, so it must give the same cases in
// the same order every time; the test matches columns by position.
std::vector<TypeCase> type_cases() {
    // Two expected values have a layout of their own. Money puts its high four bytes before the
    // low four, so INT64_MIN is 00 00 00 80 and then four zeros. Smalldatetime holds two bytes of
    // days and two of minutes: one minute is 18000 ticks, so 1439 * 18000 ticks arrive as minute
    // 1439.
    return {
        {"i", SqlType::Int, 0, 0, 0, integer(INT32_MIN), SYBINT4, 7, 4, le(0x80000000u, 4)},
        {"si", SqlType::SmallInt, 0, 0, 0, integer(-32768), SYBINT2, 6, 2, le(0x8000, 2)},
        {"ti", SqlType::TinyInt, 0, 0, 0, integer(255), SYBINT1, 5, 1, le(255, 1)},
        {"bi", SqlType::BigInt, 0, 0, 0, integer(INT64_MAX), SYBINT8, 0, 8, le(INT64_MAX, 8)},
        {"b", SqlType::Bit, 0, 0, 0, integer(1), SYBBIT, 16, 1, le(1, 1)},
        {"f", SqlType::Float, 0, 0, 0, real(1.5e300), SYBFLT8, 8, 8, raw_of(1.5e300)},
        {"r", SqlType::Real, 0, 0, 0, real(-2.5), SYBREAL, 23, 4, raw_of(-2.5f)},
        {"m", SqlType::Money, 0, 0, 0, integer(INT64_MIN), SYBMONEY, 11, 8,
         le(0x80000000u, 4) + le(0, 4)},
        {"sm", SqlType::SmallMoney, 0, 0, 0, integer(2147483647), SYBMONEY4, 21, 4,
         le(2147483647, 4)},
        {"d", SqlType::DateTime, 0, 0, 0, datetime(2958463, 25919999), SYBDATETIME, 12, 8,
         le(2958463, 4) + le(25919999, 4)},
        {"sd", SqlType::SmallDateTime, 0, 0, 0, datetime(65535, 1439 * 18000), SYBDATETIME4, 22,
         4, le(65535, 2) + le(1439, 2)},
        {"c", SqlType::Char, 5, 0, 0, bytes("abcde"), SYBCHAR, 1, 5, "abcde"},
        {"vc", SqlType::VarChar, 10, 0, 0, bytes("Grüße"), SYBCHAR, 2, 10, "Grüße"},
        {"t", SqlType::Text, 0, 0, 0, bytes(long_text), SYBTEXT, 19, 0x7FFFFFFF, long_text},
        {"bn", SqlType::Binary, 4, 0, 0, bytes("\xDE\xAD\xBE\xEF"), SYBBINARY, 3, 4,
         "\xDE\xAD\xBE\xEF"},
        {"vb", SqlType::VarBinary, 8, 0, 0, bytes(std::string("\x00\xFF", 2)), SYBBINARY, 4, 8,
         std::string("\x00\xFF", 2)},
        {"img", SqlType::Image, 0, 0, 0, bytes("\x01\x02\x03"), SYBIMAGE, 20, 0x7FFFFFFF,
         "\x01\x02\x03"},
        {"n", SqlType::Numeric, 0, 10, 2, decimal(true, 1234567890), SYBNUMERIC, 10, 0,
         "-12345678.90"},
        {"dc", SqlType::Decimal, 0, 38, 0, decimal(false, 99999), SYBDECIMAL, 24, 0, "99999"},
    };
}

// Builds the column descriptions in table order. One nullable flag covers the whole set, because
// TDS uses different wire types for NOT NULL and nullable columns and the test wants each type in
// both forms.
std::vector<ColumnInfo> columns_of(const std::vector<TypeCase>& cases, bool nullable) {
    std::vector<ColumnInfo> cols;
    for (const auto& c : cases) {
        ColumnInfo col;
        col.name = c.name;
        col.type = c.type;
        col.length = c.length;
        col.precision = c.precision;
        col.scale = c.scale;
        col.nullable = nullable;
        // TDS column metadata carries a table name for text and image columns, so the scripted
        // columns supply one.
        col.table = "things";
        cols.push_back(col);
    }
    return cols;
}

// Two results: NOT NULL columns with the edge values, then nullable columns with the same
// values in one row and NULLs in the next.
void send_types(std::string_view, ResultSink& sink) {
    auto cases = type_cases();
    std::vector<Value> values;
    for (const auto& c : cases)
        values.push_back(c.value);
    // The order matters: the test reads the NOT NULL result first and the nullable one second.
    for (bool nullable : {false, true}) {
        sink.begin_result(columns_of(cases, nullable));
        sink.row(values);
        // A default-constructed Value is a NULL, so a vector of them is a row of NULLs, one for
        // each column.
        if (nullable)
            sink.row(std::vector<Value>(cases.size()));
        // The number is the row count the client later reads through DBCOUNT: 1 for the first
        // result, 2 for the second with its extra NULL row.
        sink.end_statement({true, nullable ? 2u : 1u, false, false});
    }
}

// Returns the current row's value in the form TypeCase::expected uses. An empty value and a NULL
// both have length 0, so the tests detect NULL through dbdata and not through this function.
std::string value_of(DBPROCESS* db, int col, int type) {
    BYTE* data = dbdata(db, col);
    DBINT len = dbdatlen(db, col);
    // dbdata points at a DBNUMERIC structure for these two types, so the value is turned into
    // text, which is easier to compare and shows sign and scale.
    if (type == SYBNUMERIC || type == SYBDECIMAL) {
        // Room enough for the widest decimal: 38 digits, a sign and a point take 40 characters.
        char buf[64];
        // The result is cut at the returned length and not at a terminator. A failed conversion
        // returns -1 and yields an empty string, which then fails the comparison.
        DBINT n = dbconvert(db, type, data, len, SYBCHAR, reinterpret_cast<BYTE*>(buf), sizeof buf);
        return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return std::string(reinterpret_cast<char*>(data), static_cast<std::size_t>(len));
}

// The calls follow DB-Library's order: dbsqlexec sends the batch, dbresults steps to a result, and
// dbnextrow runs until NO_MORE_ROWS before the next dbresults. The batch text is irrelevant, since
// the script ignores it.
TEST(ServerTypes, EveryTypeArrivesWithItsTypeLengthAndValue) {
    ScriptedServer s(Script{send_types, nullptr});
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "types");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    auto cases = type_cases();
    for (bool nullable : {false, true}) {
        SCOPED_TRACE(nullable ? "nullable" : "not null");
        ASSERT_EQ(dbresults(db), test::db_succeed);
        ASSERT_EQ(dbnumcols(db), static_cast<int>(cases.size()));
        ASSERT_EQ(dbnextrow(db), REG_ROW);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& c = cases[i];
            // DB-Library numbers columns from 1, the table from 0.
            int col = static_cast<int>(i) + 1;
            SCOPED_TRACE(c.name);
            EXPECT_STREQ(dbcolname(db, col), c.name);
            EXPECT_EQ(dbcoltype(db, col), c.db_type);
            EXPECT_EQ(dbcolutype(db, col), c.user_type);
            if (c.column_length != 0) {
                EXPECT_EQ(dbcollen(db, col), c.column_length);
            }
            EXPECT_EQ(value_of(db, col, c.db_type), c.expected);
            if (c.type == SqlType::Text || c.type == SqlType::Image) {
                // This has to be an ASSERT: the memcmp calls below would read through a null
                // pointer if the text pointer had not arrived.
                ASSERT_NE(dbtxptr(db, col), nullptr);
                EXPECT_EQ(std::memcmp(dbtxptr(db, col), c.value.text_pointer.pointer.data(), 16), 0);
                EXPECT_EQ(std::memcmp(dbtxtimestamp(db, col), c.value.text_pointer.timestamp.data(), 8), 0);
            }
            DBCOL info{};
            // dbcolinfo uses this size to tell which version of the structure it was given, so it
            // must be set before the call.
            info.SizeOfStruct = sizeof info;
            ASSERT_EQ(dbcolinfo(db, CI_REGULAR, col, 0, &info), test::db_succeed);
            EXPECT_EQ(info.Null != 0, nullable);
        }
        if (nullable) {
            ASSERT_EQ(dbnextrow(db), REG_ROW);
            for (std::size_t i = 0; i < cases.size(); ++i) {
                SCOPED_TRACE(cases[i].name);
                // A null data pointer is how DB-Library shows a NULL; length 0 alone would also
                // fit an empty string.
                EXPECT_EQ(dbdata(db, static_cast<int>(i) + 1), nullptr);
                EXPECT_EQ(dbdatlen(db, static_cast<int>(i) + 1), 0);
            }
        }
        EXPECT_EQ(dbnextrow(db), NO_MORE_ROWS);
        // The count is read only after the rows are used up, because the server sends it behind
        // the last row.
        EXPECT_EQ(DBCOUNT(db), nullable ? 2 : 1);
    }
    // The script sends exactly two results; a third would mean a stray token was taken for one.
    EXPECT_EQ(dbresults(db), NO_MORE_RESULTS);
    dbclose(db);
}

// A script answering every batch with the columns, one row of the values and one of NULLs.
Script one_row(std::vector<ColumnInfo> columns, std::vector<Value> values) {
    // Both vectors are captured by copy, because the handler runs when a batch arrives, long after
    // one_row has returned. It expects one value for each column. RPC calls have no handler here.
    return Script{[columns, values](std::string_view, ResultSink& sink) {
                      sink.begin_result(columns);
                      sink.row(values);
                      sink.row(std::vector<Value>(columns.size()));
                      sink.end_statement({true, 2, false, false});
                  },
                  nullptr};
}

// Leaves nullable at its default, which lets the NULL row of one_row go through these columns.
// Length stays 0 for types that need none, such as text and dates.
ColumnInfo column(const char* name, SqlType type, std::uint32_t length = 0) {
    ColumnInfo c;
    c.name = name;
    c.type = type;
    c.length = length;
    c.table = "things";
    return c;
}

// nchar, nvarchar and ntext travel as UCS-2; DB-Library reads them as the UTF-8 text they
// are, with the types of their single-byte twins and room for four bytes a character, as it
// does from SQL Server.
TEST(ServerTypes, NationalColumnsArriveAsText) {
    // The length is in UTF-16 units and column_length is four times that: nchar(4) gives 16. A
    // column_length of 0 means it is not checked.
    struct NationalCase {
        const char* name;
        SqlType type;
        std::uint32_t length;
        std::string value;
        int db_type;
        int column_length;
        std::string expected;
    };
    // The string is four UTF-16 units: a, two for the emoji, and b. The nvarchar(2) column that
    // carries it has room for a and only half the pair, so the half is dropped too and just "a" is
    // expected.
    const std::string beyond = "a😀b";                 // a pair of UTF-16 surrogates
    const NationalCase cases[] = {
        {"nc", SqlType::Char, 4, "Grüß", SYBCHAR, 16, "Grüß"},
        {"nvc", SqlType::VarChar, 10, "Grüße €", SYBCHAR, 40, "Grüße €"},
        {"cut", SqlType::VarChar, 2, beyond, SYBCHAR, 8, "a"},
        {"nt", SqlType::Text, 0, long_text, SYBTEXT, 0, long_text},
    };
    std::vector<ColumnInfo> columns;
    std::vector<Value> values;
    for (const auto& c : cases) {
        columns.push_back(column(c.name, c.type, c.length));
        // National columns use the same SqlType as their single-byte twins; this flag alone makes
        // them nchar, nvarchar or ntext.
        columns.back().national = true;
        values.push_back(bytes(c.value));
    }
    ScriptedServer s(one_row(columns, values));
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "national");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    ASSERT_EQ(dbnextrow(db), REG_ROW);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const int col = static_cast<int>(i) + 1;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dbcoltype(db, col), c.db_type);
        if (c.column_length != 0) {
            EXPECT_EQ(dbcollen(db, col), c.column_length);
        }
        EXPECT_EQ(value_of(db, col, c.db_type), c.expected);
    }
    ASSERT_EQ(dbnextrow(db), REG_ROW);
    EXPECT_EQ(dbdata(db, 1), nullptr);
    EXPECT_EQ(dbnextrow(db), NO_MORE_ROWS);
    dbclose(db);
}

// Date and time types are TDS 7.3's: an older client is sent their text as nvarchar.
TEST(ServerTypes, DateAndTimeGoToAnOlderClientAsText) {
    // The text has exactly as many fraction digits as the scale says, so its length follows from
    // the type: time(3) is 8 + 1 + 3 = 12 characters, datetime2(7) is 10 + 1 + 8 + 1 + 7 = 27.
    struct TemporalCase {
        const char* name;
        SqlType type;
        std::uint8_t scale;
        const char* text;
        int native_type;                        // what DB-Library reports over TDS 7.4
        int text_length;                        // and its length over TDS 7.2, as nvarchar
    };
    const TemporalCase cases[] = {
        {"d", SqlType::Date, 0, "2024-02-29", SYBMSDATE, 10},
        {"t", SqlType::Time, 3, "13:45:10.123", SYBMSTIME, 12},
        {"dt2", SqlType::DateTime2, 7, "2024-02-29 13:45:10.1234567", SYBMSDATETIME2, 27},
        {"dto", SqlType::DateTimeOffset, 0, "2024-02-29 01:30:00 +02:00", SYBMSDATETIMEOFFSET, 26},
    };
    std::vector<ColumnInfo> columns;
    std::vector<Value> values;
    for (const auto& c : cases) {
        columns.push_back(column(c.name, c.type));
        columns.back().scale = c.scale;
        // The script hands over the same text for both protocol versions; the form sent on the
        // wire depends on the client's login.
        values.push_back(bytes(c.text));
    }
    ScriptedServer s(one_row(columns, values));
    // One server answers both connections, so the client's version is the only difference between
    // the two passes.
    for (BYTE version : {BYTE{DBVERSION_72}, BYTE{DBVERSION_74}}) {
        SCOPED_TRACE(version == DBVERSION_72 ? "TDS 7.2" : "TDS 7.4");
        DBPROCESS* db = test::db_open(s.port(), "sa", s.password, "", version);
        ASSERT_NE(db, nullptr);
        dbcmd(db, "temporal");
        ASSERT_EQ(dbsqlexec(db), test::db_succeed);
        ASSERT_EQ(dbresults(db), test::db_succeed);
        ASSERT_EQ(dbnextrow(db), REG_ROW);
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto& c = cases[i];
            const int col = static_cast<int>(i) + 1;
            SCOPED_TRACE(c.name);
            if (version == DBVERSION_72) {
                EXPECT_EQ(dbcoltype(db, col), SYBCHAR);
                // As with other national columns, DB-Library reports four bytes a character: 10
                // characters of date give 40.
                EXPECT_EQ(dbcollen(db, col), c.text_length * 4);
                EXPECT_EQ(value_of(db, col, SYBCHAR), c.text);
            } else {
                // Over TDS 7.4 only the type is compared, because dbdata then holds a binary
                // structure and not the text.
                EXPECT_EQ(dbcoltype(db, col), c.native_type);
            }
        }
        dbclose(db);
    }
}

// varchar(max), nvarchar(max) and varbinary(max) go to DB-Library as text and image, which
// it reads whole (as char and binary of a gigabyte, the provider could not hold a row).
TEST(ServerTypes, MaxColumnsReachDbLibraryAsTextAndImage) {
    // 70000 bytes are more than a 16-bit length can count (65535), so a length cut to two bytes
    // would show.
    const std::string long_binary(70000, '\x5A');
    struct MaxCase {
        const char* name;
        SqlType type;
        bool national;
        std::string value;
        int db_type;
    };
    const MaxCase cases[] = {
        {"vm", SqlType::Text, false, long_text, SYBTEXT},
        {"nvm", SqlType::Text, true, long_text, SYBTEXT},
        {"empty", SqlType::Text, false, "", SYBTEXT},
        {"vbm", SqlType::Image, false, long_binary, SYBIMAGE},
    };
    std::vector<ColumnInfo> columns;
    std::vector<Value> values;
    for (const auto& c : cases) {
        // The length of 16 must have no effect once max is set: values of 10005 and 70000 bytes
        // have to arrive whole.
        columns.push_back(column(c.name, c.type, 16));
        columns.back().national = c.national;
        columns.back().max = true;
        values.push_back(bytes(c.value));
    }
    ScriptedServer s(one_row(columns, values));
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "max");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    ASSERT_EQ(dbnextrow(db), REG_ROW);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const int col = static_cast<int>(i) + 1;
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dbcoltype(db, col), c.db_type);
        EXPECT_EQ(value_of(db, col, c.db_type), c.value);
    }
    ASSERT_EQ(dbnextrow(db), REG_ROW);
    // Every column is checked for NULL here, since text and image mark it differently from the
    // short types.
    for (int col = 1; col <= static_cast<int>(std::size(cases)); ++col)
        EXPECT_EQ(dbdata(db, col), nullptr);
    EXPECT_EQ(dbnextrow(db), NO_MORE_ROWS);
    dbclose(db);
}

TEST(ServerTypes, IdentityColumnIsFlaggedAndNotUpdatable) {
    // The result has columns but no rows, which is enough because dbcolinfo reads the column
    // metadata. The second column sets neither nullable nor identity, so the checks on it also fix
    // ColumnInfo's defaults.
    ScriptedServer s(Script{[](std::string_view, ResultSink& sink) {
                                ColumnInfo id;
                                id.name = "id";
                                id.nullable = false;
                                id.identity = true;
                                ColumnInfo name;
                                name.name = "name";
                                name.type = SqlType::VarChar;
                                name.length = 20;
                                sink.begin_result({id, name});
                                sink.end_statement({true, 0, false, false});
                            },
                            nullptr});
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    dbcmd(db, "x");
    ASSERT_EQ(dbsqlexec(db), test::db_succeed);
    ASSERT_EQ(dbresults(db), test::db_succeed);
    DBCOL id{}, name{};
    // Both structures need their size filled in before dbcolinfo is called.
    id.SizeOfStruct = name.SizeOfStruct = sizeof(DBCOL);
    dbcolinfo(db, CI_REGULAR, 1, 0, &id);
    dbcolinfo(db, CI_REGULAR, 2, 0, &name);
    EXPECT_TRUE(id.Identity);
    EXPECT_FALSE(id.Updatable);
    EXPECT_FALSE(id.Null);
    EXPECT_FALSE(name.Identity);
    EXPECT_TRUE(name.Updatable);
    EXPECT_TRUE(name.Null);
    // Reads the result to its end; with no rows the first call already returns NO_MORE_ROWS.
    while (dbnextrow(db) != NO_MORE_ROWS) {
    }
    dbclose(db);
}

// One parameter as the client passes it, and the type and kind the server must see. Empty data
// stands for NULL, so this table cannot express an empty string.
struct SentParam {
    const char* name;
    int db_type;
    std::string data;                           // in DB-Library's host form
    SqlType expected_type;
    Value::Kind expected_kind;
};

TEST(ServerTypes, RpcParametersOfEveryDbLibTypeArrive) {
    // The mutex and the request are declared before the server because the handler holds
    // references to them: locals are destroyed in reverse order, so the server goes first.
    std::mutex m;
    RpcRequest seen;
    ScriptedServer s(Script{nullptr, [&](const RpcRequest& r, ResultSink& sink) {
                                // The handler runs on the server's side while the test body
                                // belongs to the client, so both take the lock before touching
                                // seen.
                                std::lock_guard lock(m);
                                seen = r;
                                sink.end_statement({false, 0, false, true});
                                sink.return_status(5);
                            }});
    DBPROCESS* db = test::db_open(s.port(), "sa", s.password);
    ASSERT_NE(db, nullptr);
    // DBMONEY is a signed high half and an unsigned low half, so {-1, 0} is -1 * 2^32 =
    // -4294967296 ten-thousandths. A mix-up of the halves would change the value.
    DBMONEY money{-1, 0};
    DBDATETIME when{45000, 300};
    // The second field counts minutes, not ticks: 61 minutes must arrive as 61 * 18000 = 1098000
    // ticks.
    DBDATETIME4 small_when{40000, 61};
    DBNUMERIC num{};
    char num_text[] = "-123.45";
    DBTYPEINFO ten_two{10, 2};
    // Lets DB-Library build the numeric with precision 10 and scale 2, so -123.45 becomes a
    // negative sign and the magnitude 12345. The source length -1 means the text ends at its zero
    // byte.
    ASSERT_GT(dbconvert_ps(db, SYBCHAR, reinterpret_cast<BYTE*>(num_text), -1, SYBNUMERIC,
                           reinterpret_cast<BYTE*>(&num), sizeof num, &ten_two), 0);
    // The checks at the end address parameters by position, so a new entry belongs at the end or
    // the indexes there must move. The explicit template arguments fix each integer's width to
    // what its DB-Library type expects.
    const std::vector<SentParam> params = {
        {"@i", SYBINT4, raw_of<std::int32_t>(-7), SqlType::Int, Value::Kind::Integer},
        {"@t", SYBINT1, raw_of<std::uint8_t>(250), SqlType::TinyInt, Value::Kind::Integer},
        {"@s", SYBINT2, raw_of<std::int16_t>(-300), SqlType::SmallInt, Value::Kind::Integer},
        {"@b8", SYBINT8, raw_of<std::int64_t>(INT64_MIN), SqlType::BigInt, Value::Kind::Integer},
        {"@bit", SYBBIT, raw_of<std::uint8_t>(1), SqlType::Bit, Value::Kind::Integer},
        {"@f", SYBFLT8, raw_of(0.1), SqlType::Float, Value::Kind::Float},
        {"@r", SYBREAL, raw_of(1.25f), SqlType::Real, Value::Kind::Float},
        {"@m", SYBMONEY, raw_of(money), SqlType::Money, Value::Kind::Integer},
        {"@m4", SYBMONEY4, raw_of<std::int32_t>(-50000), SqlType::SmallMoney, Value::Kind::Integer},
        {"@d", SYBDATETIME, raw_of(when), SqlType::DateTime, Value::Kind::DateTime},
        {"@d4", SYBDATETIME4, raw_of(small_when), SqlType::SmallDateTime, Value::Kind::DateTime},
        {"@c", SYBCHAR, "fixed", SqlType::Char, Value::Kind::Bytes},
        {"@vc", SYBVARCHAR, "Grüße", SqlType::VarChar, Value::Kind::Bytes},
        {"@txt", SYBTEXT, long_text, SqlType::Text, Value::Kind::Bytes},
        {"@bin", SYBBINARY, "\x01\x02", SqlType::Binary, Value::Kind::Bytes},
        {"@vbin", SYBVARBINARY, std::string("\x00\x03", 2), SqlType::VarBinary, Value::Kind::Bytes},
        {"@img", SYBIMAGE, std::string(9000, '\x7F'), SqlType::Image, Value::Kind::Bytes},
        {"@num", SYBNUMERIC, raw_of(num), SqlType::Numeric, Value::Kind::Decimal},
        {"@dec", SYBDECIMAL, raw_of(num), SqlType::Decimal, Value::Kind::Decimal},
        {"@null", SYBINT4, "", SqlType::Int, Value::Kind::Null},
    };
    ASSERT_EQ(dbrpcinit(db, const_cast<char*>("#proc"), 0), test::db_succeed);
    for (const auto& p : params) {
        // Numeric and decimal count as fixed here and are taken out again by the next flag.
        bool fixed = p.db_type != SYBCHAR && p.db_type != SYBVARCHAR && p.db_type != SYBTEXT &&
                     p.db_type != SYBBINARY && p.db_type != SYBVARBINARY && p.db_type != SYBIMAGE;
        bool numeric = p.db_type == SYBNUMERIC || p.db_type == SYBDECIMAL;
        // dbrpcparam reads 0 as NULL and expects -1 for fixed-length types. So @null passes 0, @i
        // passes -1, @vc passes the 7 UTF-8 bytes of its text, and @num passes the size of the
        // whole DBNUMERIC.
        DBINT datalen = p.data.empty()         ? 0
                        : fixed && !numeric    ? -1
                                               : static_cast<DBINT>(p.data.size());
        ASSERT_EQ(dbrpcparam(db, const_cast<char*>(p.name), 0, p.db_type, -1, datalen,
                             reinterpret_cast<BYTE*>(const_cast<char*>(p.data.data()))),
                  test::db_succeed)
            << p.name;
    }
    ASSERT_EQ(dbrpcsend(db), test::db_succeed);
    // dbrpcsend only sends the request; dbsqlok waits for the server's answer and must come before
    // dbresults.
    ASSERT_EQ(dbsqlok(db), test::db_succeed);
    // The return status comes at the end of the reply, so all results are stepped through before
    // dbretstatus is asked.
    while (dbresults(db) == test::db_succeed) {
    }
    EXPECT_EQ(dbretstatus(db), 5);
    dbclose(db);

    std::lock_guard lock(m);
    EXPECT_EQ(seen.procedure, "#proc");
    // An ASSERT, because the loop and the fixed indexes below would run past the end of a shorter
    // list.
    ASSERT_EQ(seen.params.size(), params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
        const RpcParam& got = seen.params[i];
        SCOPED_TRACE(params[i].name);
        EXPECT_EQ(got.name, params[i].name);
        EXPECT_EQ(got.value.kind, params[i].expected_kind);
        // Compared as integers so that a mismatch prints readable numbers.
        EXPECT_EQ(static_cast<int>(got.type), static_cast<int>(params[i].expected_type));
    }
    const auto& p = seen.params;
    EXPECT_EQ(p[0].value.integer, -7);
    EXPECT_EQ(p[1].value.integer, 250);
    EXPECT_EQ(p[2].value.integer, -300);
    EXPECT_EQ(p[3].value.integer, INT64_MIN);
    EXPECT_EQ(p[4].value.integer, 1);
    // Exact comparison is right here: the eight bytes travel unchanged, and 1.25 below has an
    // exact float form, so widening it to double loses nothing.
    EXPECT_EQ(p[5].value.real, 0.1);
    EXPECT_EQ(p[6].value.real, 1.25);
    EXPECT_EQ(p[7].value.integer, -(std::int64_t{1} << 32));
    EXPECT_EQ(p[8].value.integer, -50000);
    EXPECT_EQ(p[9].value.datetime.days, 45000);
    EXPECT_EQ(p[9].value.datetime.ticks, 300u);
    EXPECT_EQ(p[10].value.datetime.days, 40000);
    EXPECT_EQ(p[10].value.datetime.ticks, 61u * 18000);
    EXPECT_EQ(p[11].value.bytes, "fixed");
    EXPECT_EQ(p[12].value.bytes, "Grüße");
    EXPECT_EQ(p[13].value.bytes, long_text);
    EXPECT_EQ(p[14].value.bytes, "\x01\x02");
    EXPECT_EQ(p[16].value.bytes, std::string(9000, '\x7F'));
    EXPECT_TRUE(p[17].value.decimal.negative);
    // The magnitude is least significant byte first: 12345 is 0x3039, so byte 0 is 0x39 and byte 1
    // is 0x30. The scale is checked apart, since the magnitude alone could also be 12345 or
    // 1.2345.
    EXPECT_EQ(p[17].value.decimal.magnitude[0] | (p[17].value.decimal.magnitude[1] << 8), 12345);
    EXPECT_EQ(p[17].scale, 2);
}

}  // namespace
}  // namespace rowfeed::server
