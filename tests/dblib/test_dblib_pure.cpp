// The provider's pure pieces: server names, option queueing, date splitting, numeric forms.
#include <gtest/gtest.h>

#include "client/DBLib.h"

#include "dblib/date_crack.h"
#include "dblib/numeric.h"
#include "dblib/options.h"
#include "dblib/server_name.h"
#include "dblib/type_tokens.h"

namespace rowfeed::dblib {
namespace {

// Feeds tables of inputs to the provider's helper functions and compares the results with expected
// values, with no server or connection involved. Most tests walk a table, name the current row
// through a trace so that a failure can be placed, and use EXPECT so that the remaining rows still
// run. The option test is stricter where a result must exist before it can be read: there an
// ASSERT ends the test. The numeric test instead sends one value through both conversions and
// back. No test leaves state behind, so they can run in any order.
struct NameCase {
    const char* name;
    bool embedded;
    // Empty both for a name that is not embedded and for plain "local", which names no directory
    // of its own.
    const char* data_dir;
    // The name to hand to FreeTDS; empty on the embedded rows, which need none.
    const char* freetds_name;
};

const NameCase name_cases[] = {
    {"local", true, "", ""},
    {"LOCAL", true, "", ""},
    {"local:/tmp/db", true, "/tmp/db", ""},
    {"local:relative/dir", true, "relative/dir", ""},
    {"local:1433", false, "", "local:1433"},
    {"db.example.com:1433", false, "", "db.example.com:1433"},
    {"db.example.com,1433", false, "", "db.example.com:1433"},
    {"127.0.0.1,50000", false, "", "127.0.0.1:50000"},
    {"host\\SQLEXPRESS", false, "", "host\\SQLEXPRESS"},
    {"PRODUCTION", false, "", "PRODUCTION"},
    {"odd,name", false, "", "odd,name"},
    {"localhost", false, "", "localhost"},
    {"", false, "", ""},
};

TEST(DblibServerName, EachFormMapsToItsTarget) {
    for (const auto& c : name_cases) {
        SCOPED_TRACE(c.name);
        // The result is checked whole: a row for a remote server must also leave the directory
        // empty, and an embedded row must leave the FreeTDS name empty.
        const auto target = parse_server_name(c.name);
        EXPECT_EQ(target.embedded, c.embedded);
        EXPECT_EQ(target.data_dir.string(), c.data_dir);
        EXPECT_EQ(target.freetds_name, c.freetds_name);
    }
}

struct OptionCase {
    int option;
    const char* text;
    bool accepted;
    // Compared on accepted rows alone; empty there means the option is taken without sending
    // anything to the server.
    const char* statement;
    std::int64_t text_limit;  // -1: unchanged
};

// A text size must be a plain number from 0 to 2147483647, the largest 32-bit signed value; one
// more, a minus sign or trailing text is refused, because the text becomes part of a SQL
// statement. The text limit yields a number for the client side and no statement. The on/off
// option takes its words in either case and yields neither.
const OptionCase option_cases[] = {
    {option_text_size, "2147483647", true, "set textsize 2147483647", -1},
    {option_text_size, "0", true, "set textsize 0", -1},
    {option_text_size, "2147483648", false, "", -1},
    {option_text_size, "10; drop table t", false, "", -1},
    {option_text_size, "", false, "", -1},
    {option_text_size, "-1", false, "", -1},
    {option_text_limit, "2147483647", true, "", 2147483647},
    {option_text_limit, "x", false, "", -1},
    {option_ansi_to_oem, "ON", true, "", -1},
    {option_ansi_to_oem, "off", true, "", -1},
    {option_ansi_to_oem, "maybe", false, "", -1},
    {99, "ON", false, "", -1},
};

TEST(DblibOptions, EachOptionQueuesItsStatementOrIsRefused) {
    for (const auto& c : option_cases) {
        SCOPED_TRACE(std::to_string(c.option) + " " + c.text);
        const auto effect = option_effect(c.option, c.text);
        // Checked before the effect is read, since a refused option gives an empty optional.
        ASSERT_EQ(effect.has_value(), c.accepted);
        if (!effect)
            continue;
        EXPECT_EQ(effect->statement, c.statement);
        // An absent limit becomes -1 here, so that it can be compared with the table's mark for
        // unchanged.
        EXPECT_EQ(effect->text_limit.value_or(-1), c.text_limit);
    }
}

TEST(DblibOptions, EncryptionSettingOfTheEmbeddedServer) {
    // A null pointer is what getenv gives for an unset variable, so unset and empty both mean off.
    EXPECT_EQ(embedded_encryption(nullptr), EmbeddedEncryption::off);
    EXPECT_EQ(embedded_encryption(""), EmbeddedEncryption::off);
    EXPECT_EQ(embedded_encryption("off"), EmbeddedEncryption::off);
    EXPECT_EQ(embedded_encryption("request"), EmbeddedEncryption::request);
    EXPECT_EQ(embedded_encryption("require"), EmbeddedEncryption::require);
    // An unknown word throws instead of counting as off, so a misspelt setting cannot pass
    // unnoticed.
    EXPECT_THROW(embedded_encryption("yes"), std::runtime_error);
}

struct DateCase {
    std::int32_t days, ticks;
    // In the order year, quarter, month, day of year, day, week, weekday, then the time down to
    // milliseconds.
    DateParts expected;
};

// Days count from 1900-01-01 (a Monday); ticks are 1/300 seconds.
const DateCase date_cases[] = {
    {0, 0, {1900, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0}},
    {44590, 300 * (14 * 3600 + 5 * 60 + 9) + 37, {2022, 1, 1, 31, 31, 6, 2, 14, 5, 9, 123}},
    {45349, 299, {2024, 1, 2, 60, 29, 9, 5, 0, 0, 0, 997}},
    {45655, 300 * 86399 + 1, {2024, 4, 12, 366, 31, 53, 3, 23, 59, 59, 3}},
    {-53690, 0, {1753, 1, 1, 1, 1, 1, 2, 0, 0, 0, 0}},
};

TEST(DblibDateCrack, SplitsIntoCalendarParts) {
    for (const auto& c : date_cases) {
        SCOPED_TRACE(c.days);
        // Row two traced: day 44590 is 30 days after 2022-01-01, hence January 31, and its 37
        // spare ticks are 37 / 300 s = 123.3 ms, giving 123. Row three has 299 ticks, 996.7 ms,
        // which must round up to 997.
        const auto p = crack_datetime(c.days, c.ticks);
        const auto& e = c.expected;
        EXPECT_EQ(p.year, e.year);
        EXPECT_EQ(p.quarter, e.quarter);
        EXPECT_EQ(p.month, e.month);
        EXPECT_EQ(p.day_of_year, e.day_of_year);
        EXPECT_EQ(p.day, e.day);
        // Week 1 holds January 1 and a new week starts on Sunday. 2022 began on a Saturday, so
        // January 2 opens week 2 and January 31 falls in week 6.
        EXPECT_EQ(p.week, e.week);
        // Sunday is 1, so the Monday on which the day count starts gives 2.
        EXPECT_EQ(p.weekday, e.weekday);
        EXPECT_EQ(p.hour, e.hour);
        EXPECT_EQ(p.minute, e.minute);
        EXPECT_EQ(p.second, e.second);
        EXPECT_EQ(p.millisecond, e.millisecond);
    }
}

TEST(DblibDateCrack, EveryMonthCountsFromOne) {
    // The first of each month of 2023 (day 44925 since 1900 is 2023-01-01).
    const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    std::int32_t days = 44925;
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        const auto p = crack_datetime(days, 0);
        EXPECT_EQ(p.year, 2023);
        EXPECT_EQ(p.month, month);
        EXPECT_EQ(p.day, 1);
        // Moves to the next first of the month: 44925 + 31 = 44956 is February 1. The table counts
        // from zero, the months from one.
        days += month_days[month - 1];
    }
}

TEST(DblibNumeric, FormsConvertBothWays) {
    // -1234.56 at precision 10: FreeTDS keeps a negative sign 1 and 5 magnitude bytes.
    freetds::Numeric native;
    native.precision = 10;
    native.scale = 2;
    // Highest byte first: 0x01E240 is 123456, and the scale of 2 puts the point before the last
    // two digits.
    const std::uint8_t magnitude[] = {0x00, 0x00, 0x01, 0xE2, 0x40};  // 123456
    native.array[0] = 1;
    std::copy(std::begin(magnitude), std::end(magnitude), native.array + 1);

    const AppNumeric app = to_app_numeric(native);
    EXPECT_EQ(app[0], 10);
    EXPECT_EQ(app[1], 2);
    EXPECT_EQ(app[2], 0);  // negative
    // The application's form stores the magnitude lowest byte first, so the bytes come out in
    // reverse, and its sign byte has the opposite meaning to FreeTDS's.
    EXPECT_EQ(app[3], 0x40);
    EXPECT_EQ(app[4], 0xE2);
    EXPECT_EQ(app[5], 0x01);
    // The bytes above the value must be zero, or a reader taking the full 16-byte magnitude would
    // see a larger number.
    for (int i = 6; i < 19; ++i)
        EXPECT_EQ(app[i], 0) << i;

    const freetds::Numeric back = to_freetds_numeric(app);
    EXPECT_EQ(back.precision, 10);
    EXPECT_EQ(back.scale, 2);
    // Covers the sign byte and the whole magnitude area, beyond the six bytes set above, so the
    // unused tail has to match too.
    for (int i = 0; i < 33; ++i)
        EXPECT_EQ(back.array[i], native.array[i]) << i;
}

TEST(DblibNumeric, UnwrittenValueTakesFullPrecision) {
    AppNumeric zero{};
    const auto native = to_freetds_numeric(zero);
    // A precision of 0 is not valid for a numeric, so an all-zero value is given 38, the largest
    // SQL Server allows.
    EXPECT_EQ(native.precision, 38);
}

struct TypeCase {
    int reported;
    // Decides the result for the nullable tokens, which cover several sizes: SQLINTN with 4 bytes
    // is SQLINT4, with 2 bytes SQLINT2.
    std::int32_t length;
    int expected;
};

// What FreeTDS may report for a column, and the base token the components' tables know.
const TypeCase type_cases[] = {
    {mvSQLdb::SQLINTN, 1, mvSQLdb::SQLINT1},
    {mvSQLdb::SQLINTN, 2, mvSQLdb::SQLINT2},
    {mvSQLdb::SQLINTN, 4, mvSQLdb::SQLINT4},
    {mvSQLdb::SQLFLTN, 4, mvSQLdb::SQLFLT4},
    {mvSQLdb::SQLFLTN, 8, mvSQLdb::SQLFLT8},
    {mvSQLdb::SQLMONEYN, 4, mvSQLdb::SQLMONEY4},
    {mvSQLdb::SQLMONEYN, 8, mvSQLdb::SQLMONEY},
    {mvSQLdb::SQLDATETIMN, 4, mvSQLdb::SQLDATETIM4},
    {mvSQLdb::SQLDATETIMN, 8, mvSQLdb::SQLDATETIME},
    {0x68, 1, mvSQLdb::SQLBIT},         // nullable bit
    {0xA7, 20, mvSQLdb::SQLCHAR},       // wide varchar
    {0xE7, 40, mvSQLdb::SQLCHAR},       // nvarchar
    {0xA5, 8, mvSQLdb::SQLBINARY},      // wide varbinary
    {mvSQLdb::SQLINT4, 4, mvSQLdb::SQLINT4},
    {mvSQLdb::SQLDECIMAL, 9, mvSQLdb::SQLDECIMAL},
    {mvSQLdb::SQLTEXT, 2147483647, mvSQLdb::SQLTEXT},
    {mvSQLdb::SQLINTN, 8, mvSQLdb::SQLINT8},          // nullable bigint
    {mvSQLdb::SQLINT8, 8, mvSQLdb::SQLINT8},
    {mvSQLdb::SQLUNIQUE, 16, mvSQLdb::SQLUNIQUE},
    {mvSQLdb::SQLDATETIME2, 16, mvSQLdb::SQLDATETIME2},
};

TEST(DblibTypeTokens, ReportedTypesBecomeBaseTokens) {
    for (const auto& c : type_cases) {
        SCOPED_TRACE(std::to_string(c.reported) + "/" + std::to_string(c.length));
        // A type that is already a base token comes back unchanged, whatever its length.
        EXPECT_EQ(base_type(c.reported, c.length), c.expected);
    }
}

// Only types the components have a form for travel in their own form; the rest as text.
TEST(DblibTypeTokens, TypesWithoutAFormOfTheirOwnTravelAsText) {
    for (int known : {mvSQLdb::SQLINTN, mvSQLdb::SQLINT8, 0x68, 0xA7, 0xE7, 0xA5, mvSQLdb::SQLDECIMAL,
                      mvSQLdb::SQLUNIQUE, mvSQLdb::SQLDATE, mvSQLdb::SQLTIME, mvSQLdb::SQLDATETIME2, 0x63})
        EXPECT_FALSE(shown_as_text(known)) << known;
    for (int other : {0x2B /* datetimeoffset */, 0x62 /* sql_variant */, 0xF1 /* xml */, 0x99})
        EXPECT_TRUE(shown_as_text(other)) << other;
    // The longest form has 10 characters of date, 16 of time with seven decimals, 6 of offset and
    // 2 blanks: 34.
    EXPECT_EQ(text_length(0x2B), 34);
}

// Three sources are asked in order of trust: the wire type, then the user type, and FreeTDS's flag
// when both are 0. The flag comes last because it is also set for columns that are merely
// nullable.
TEST(DblibTypeTokens, OnlyVarcharAndVarbinaryAreOfVariableLength) {
    EXPECT_TRUE(is_variable_length(0xA7, 0, false));   // told by the wire type
    EXPECT_FALSE(is_variable_length(0xAF, 0, true));   // char, whatever FreeTDS's flag says
    EXPECT_TRUE(is_variable_length(0, 2, false));      // told by the classic user type
    EXPECT_TRUE(is_variable_length(0, 4, false));
    EXPECT_FALSE(is_variable_length(0, 1, true));      // char(10) NULL
    EXPECT_FALSE(is_variable_length(0, 7, true));      // a nullable int
    EXPECT_TRUE(is_variable_length(0, 0, true));       // nothing else to go by
    EXPECT_EQ(classic_user_type(0xA5, 0), 4);
    EXPECT_EQ(classic_user_type(0xAF, 0), 1);
    // A user type that is not 0 is kept; the wire type fills in when it is 0.
    EXPECT_EQ(classic_user_type(0xA5, 80), 80);
}

TEST(DblibTypeTokens, BindTypesTakeFreeTdsNumbers) {
    EXPECT_EQ(freetds_bind_type(mvSQLdb::STRINGBIND), 1);  // zero-terminated, blank-padded
    EXPECT_EQ(freetds_bind_type(11), 2);                   // zero-terminated, blanks trimmed
    EXPECT_EQ(freetds_bind_type(3), 8);                    // int
    // -1 means that FreeTDS has no matching bind, so the caller must convert the value itself.
    EXPECT_EQ(freetds_bind_type(17), -1);                  // decimal: forms differ
    EXPECT_EQ(freetds_bind_type(-3), -1);
}

}  // namespace
}  // namespace rowfeed::dblib
