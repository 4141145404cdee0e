// Declared types come back with their SQL Server type, size and nullability, and values of
// each type round-trip, NULLs and limits included.
#include "tests/server_engine/Recorder.h"

#include <string_view>

namespace rowfeed::server::testing {

namespace {

// One round trip: `declared` is spliced into a CREATE TABLE and `literal` into an INSERT, both as
// raw SQL, so string literals carry their own quotes. The column the SELECT describes is checked
// against `type` and `length`, and the value it returns against `shown`.
struct TypeCase {
    const char* declared;
    const char* literal;
    SqlType type;
    // Bytes for the fixed-size types and the declared limit for char, varchar, binary and
    // varbinary. Numeric follows precision: 5 for decimal(5,0), 9 for numeric(10,2) and
    // numeric(19,2), 17 for decimal(38,10). Text and image give 16, while time, datetime2 and
    // datetimeoffset give 0.
    std::uint32_t length;
    // Exact types are shown as unscaled integers: money counts ten-thousandths, so 123456.789
    // becomes 1234567890, and numeric(10,2) 12345678.91 becomes 1234567891. A view with an
    // explicit length can hold the zero byte of the varbinary row.
    std::string_view shown;
};

// Some rows pin a conversion as well as a limit: bit turns -1 into 1, char(5) pads 'ab' to five
// characters, and time(3) rounds .1235 up to .124. The datetime2(0) row must stay at 23:59:59,
// because rounding .9 up would pass the last day of year 9999.
const TypeCase type_cases[] = {
    {"int", "-2147483648", SqlType::Int, 4, "-2147483648"},
    {"int", "2147483647", SqlType::Int, 4, "2147483647"},
    {"smallint", "-32768", SqlType::SmallInt, 2, "-32768"},
    {"tinyint", "255", SqlType::TinyInt, 1, "255"},
    {"bit", "-1", SqlType::Bit, 1, "1"},
    {"bit", "0", SqlType::Bit, 1, "0"},
    {"float", "0.1", SqlType::Float, 8, "0.10000000000000001"},
    {"float", "1E20", SqlType::Float, 8, "1e+20"},
    {"real", "1.5", SqlType::Real, 4, "1.5"},
    {"money", "123456.789", SqlType::Money, 8, "1234567890"},
    {"money", "-922337203.6854", SqlType::Money, 8, "-9223372036854"},
    {"money", "922337203685477.5807", SqlType::Money, 8, "9223372036854775807"},
    {"money", "-922337203685477.5808", SqlType::Money, 8, "-9223372036854775808"},
    {"smallmoney", "1.2345", SqlType::SmallMoney, 4, "12345"},
    {"datetime", "'20240131 14:05:09.123'", SqlType::DateTime, 8, "2024-01-31 14:05:09.123"},
    {"smalldatetime", "'20240131 14:05'", SqlType::SmallDateTime, 4, "2024-01-31 14:05:00.000"},
    {"char(5)", "'ab'", SqlType::Char, 5, "ab   "},
    {"varchar(20)", "'O''Brien'", SqlType::VarChar, 20, "O'Brien"},
    {"varchar(10)", "'Grüße'", SqlType::VarChar, 10, "Grüße"},
    {"text", "'long text'", SqlType::Text, 16, "long text"},
    {"binary(3)", "0x0A0B0C", SqlType::Binary, 3, "\x0a\x0b\x0c"},
    {"varbinary(10)", "0xFF00", SqlType::VarBinary, 10, std::string_view("\xff\x00", 2)},
    {"image", "0x0102", SqlType::Image, 16, "\x01\x02"},
    {"numeric(10,2)", "12345678.91", SqlType::Numeric, 9, "1234567891"},
    {"decimal(5,0)", "-99999", SqlType::Decimal, 5, "-99999"},
    {"numeric(19,2)", "12345678901234567.89", SqlType::Numeric, 9, "1234567890123456789"},
    {"bigint", "-9223372036854775807", SqlType::BigInt, 8, "-9223372036854775807"},
    {"decimal(38,10)", "-1234567890123456789012345678.0123456789", SqlType::Decimal, 17,
     "-12345678901234567890123456780123456789"},
    {"date", "'20240131'", SqlType::Date, 3, "2024-01-31"},
    {"time(3)", "'14:05:09.1235'", SqlType::Time, 0, "14:05:09.124"},
    {"datetime2", "'0001-01-01T00:00:00.1234567'", SqlType::DateTime2, 0, "0001-01-01 00:00:00.1234567"},
    {"datetime2(0)", "'9999-12-31 23:59:59.9'", SqlType::DateTime2, 0, "9999-12-31 23:59:59"},
    {"datetimeoffset(3)", "'2024-01-31 14:05:09.123 -03:30'", SqlType::DateTimeOffset, 0,
     "2024-01-31 14:05:09.123 -03:30"},
    {"uniqueidentifier", "'{6f9619ff-8b86-d011-b42d-00c04fc964ff}'", SqlType::UniqueIdentifier, 16,
     "6F9619FF-8B86-D011-B42D-00C04FC964FF"},
};

TEST_F(EngineTest, EachDeclaredTypeRoundTripsWithItsColumnDescription) {
    for (const auto& c : type_cases) {
        SCOPED_TRACE(std::string(c.declared) + " " + c.literal);
        // Every case reuses the name t. The result of the drop is not checked, so a pass that
        // finds no table still goes on.
        run("drop table t");
        Recorder create = run(std::string("create table t (v ") + c.declared + " null)");
        // An ASSERT leaves the whole test, so a failure here also skips the cases after this one.
        ASSERT_EQ(create.errors(), std::vector<int>{}) << create.first_error();
        // The batch holds two statements, one naming its column and one without a list. The select
        // has no ORDER BY, so the checks below rely on rows coming back as inserted: the value in
        // row 0, the NULL in row 1.
        Recorder insert = run(std::string("insert into t (v) values (") + c.literal + ")\ninsert into t values (null)");
        ASSERT_EQ(insert.errors(), std::vector<int>{}) << insert.first_error();
        Recorder select = run("select v from t");
        ASSERT_EQ(select.results.size(), 1u);
        const auto& column = select.results[0].columns.at(0);
        EXPECT_EQ(column.type, c.type);
        EXPECT_EQ(column.length, c.length);
        EXPECT_EQ(column.name, "v");
        EXPECT_TRUE(column.nullable);
        ASSERT_EQ(select.results[0].rows.size(), 2u);
        // The length of 2 is needed because a string built from the bare literal would end at the
        // zero byte and hold only 0xFF.
        if (c.type == SqlType::VarBinary) EXPECT_EQ(show(select.results[0].rows[0][0]), std::string("\xff\x00", 2));
        else EXPECT_EQ(show(select.results[0].rows[0][0]), c.shown);
        EXPECT_EQ(select.results[0].rows[1][0].kind, Value::Kind::Null);
    }
}

// The declared pair must survive into the description of a select, under either type name, numeric
// or decimal.
TEST_F(EngineTest, NumericColumnsReportPrecisionAndScale) {
    run("create table n (a numeric(12,3) not null, b decimal(5,2) null)");
    Recorder r = run("select a, b from n");
    ASSERT_EQ(r.results.size(), 1u);
    EXPECT_EQ(r.results[0].columns[0].precision, 12);
    EXPECT_EQ(r.results[0].columns[0].scale, 3);
    EXPECT_FALSE(r.results[0].columns[0].nullable);
    EXPECT_EQ(r.results[0].columns[1].precision, 5);
    EXPECT_EQ(r.results[0].columns[1].scale, 2);
}

// A column declared with neither `null` nor `not null` refuses NULL by default, with error 515.
// Once ansi_null_dflt_on is set, the same declaration accepts it.
TEST_F(EngineTest, ColumnsWithoutNullAreNotNullAsForDbLibraryConnections) {
    run("create table nn (a int, b int null)");
    Recorder r = run("insert into nn (a, b) values (null, 1)");
    EXPECT_EQ(r.errors(), std::vector<int>{515});
    EXPECT_EQ(r.first_error(),
              "Cannot insert the value NULL into column 'a', table 'master.dbo.nn'; column does not allow nulls. INSERT fails.");
    // The option must outlast its own run() call and be on before `nd` is created, since it
    // decides the default for columns declared afterwards.
    run("set ansi_null_dflt_on on");
    run("create table nd (a int)");
    EXPECT_EQ(run("insert into nd values (null)").errors(), std::vector<int>{});
}

// `literal` is written without quotes, which the test adds, and `stored` is the text a select
// gives back for it.
struct DateCase {
    const char* literal;
    const char* stored;
};

const DateCase date_cases[] = {
    {"20240131", "2024-01-31 00:00:00.000"},
    {"20240131 14:05:09", "2024-01-31 14:05:09.000"},
    {"20240131 14:05:09.123", "2024-01-31 14:05:09.123"},
    {"2024-01-31 14:05:09.997", "2024-01-31 14:05:09.997"},
    {"2024-01-31T14:05:09", "2024-01-31 14:05:09.000"},
    {"2024-01-31", "2024-01-31 00:00:00.000"},
    {"20240131 23:59:59.999", "2024-02-01 00:00:00.000"},
    {"17530101", "1753-01-01 00:00:00.000"},
    {"99991231 23:59:59.997", "9999-12-31 23:59:59.997"},
};

TEST_F(EngineTest, DateTimeLiteralsStoreCompareAndOrderAsDateTimes) {
    run("create table d (id int not null, v datetime null)");
    int id = 0;
    for (const auto& c : date_cases) {
        SCOPED_TRACE(c.literal);
        ++id;
        Recorder insert = run("insert into d (id, v) values (" + std::to_string(id) + ", '" + c.literal + "')");
        ASSERT_EQ(insert.errors(), std::vector<int>{}) << insert.first_error();
        // The literal, in any form, finds the row it wrote.
        EXPECT_EQ(rows_of("select id, v from d where v = '" + std::string(c.literal) + "' and id = " + std::to_string(id)),
                  std::vector<std::string>{std::to_string(id) + "|" + c.stored});
    }
    // Both bounds are datetimes, not text. Noon leaves out ids 1 and 6, which lie at midnight, and
    // the inclusive upper bound takes in id 7, which was rounded up to exactly 2024-02-01. Ids 2
    // and 5 hold the same moment, so `id` in the ORDER BY settles their order.
    EXPECT_EQ(rows_of("select id from d where v between '20240131 12:00' and '2024-02-01' order by v, id"),
              (std::vector<std::string>{"2", "5", "3", "4", "7"}));
    // Id 9 is the last moment of year 9999, the greatest value in the table.
    EXPECT_EQ(rows_of("select top 1 id from d order by v desc"), std::vector<std::string>{"9"});
    // Read as year, month, day, this has month 13, so the conversion fails with 241.
    EXPECT_EQ(run("insert into d (id, v) values (99, '20241301')").errors(), std::vector<int>{241});
    // Text arriving through INSERT ... SELECT has to be converted as well. The next query finds
    // the row by a dashed form of the same moment.
    run("insert into d (id, v) select 50, '20300101 10:00'");
    EXPECT_EQ(rows_of("select id from d where v = '2030-01-01 10:00'"), std::vector<std::string>{"50"});
    // An UPDATE converts its text under the same rule as an INSERT and reports the same error.
    EXPECT_EQ(run("update d set v = 'not a date' where id = 1").errors(), std::vector<int>{241});
}

// Text meets these columns in their stored forms, whatever form it is written in; text that
// is no such value is an error.
TEST_F(EngineTest, NewerDateTypesAndGuidsCompareInTheirStoredForms) {
    run("create table m (id int not null, d date null, d2 datetime2(3) null, g uniqueidentifier null)");
    run("insert into m values (1, '2024-01-31', '2024-01-31 14:05:09.120', '6F9619FF-8B86-D011-B42D-00C04FC964FF')");
    // Each literal differs in form from the one inserted: no dashes in the date, a T and .12 for
    // .120 in the datetime2, braces and lower case in the GUID. A comparison as plain text would
    // find no row.
    EXPECT_EQ(rows_of("select id from m where d = '20240131' and d2 = '2024-01-31T14:05:09.12'"
                      " and g = '{6f9619ff-8b86-d011-b42d-00c04fc964ff}'"),
              std::vector<std::string>{"1"});
    // Bad dates give 241 and a malformed GUID gives 8169. The last query shows that text in a
    // comparison is checked too, not only text being stored.
    EXPECT_EQ(run("insert into m (id, d) values (2, '2024-02-30')").errors(), std::vector<int>{241});
    EXPECT_EQ(run("insert into m (id, g) values (3, '6F9619FF')").errors(), std::vector<int>{8169});
    EXPECT_EQ(run("select id from m where d2 = '25:00'").errors(), std::vector<int>{241});
}

// Through a double these would lose their last digits.
TEST_F(EngineTest, LongNumbersKeepTheirDigitsInExactTypes) {
    // Results are unscaled digits, so scale 4 turns 12345678901234.5678 into 123456789012345678.
    // The cast to scale 0 rounds the half away from zero, from ...789.5 to ...790.
    EXPECT_EQ(rows_of("select cast(12345678901234.5678 as decimal(18,4)), cast(-1234567890123456789.5 as numeric(20,0))"),
              std::vector<std::string>{"123456789012345678|-1234567890123456790"});
    run("create table e (v decimal(38,10) null)");
    run("insert into e values (1234567890123456789012345678.0123456789)");
    // The literal has eleven decimals against the column's ten. The extra trailing zero must not
    // break equality.
    EXPECT_EQ(rows_of("select count(*) from e where v = 1234567890123456789012345678.01234567890"),
              std::vector<std::string>{"1"});
}

TEST_F(EngineTest, ExpressionColumnsGetFittingTypes) {
    run("create table e (a int not null, s varchar(12) not null, m money not null)");
    run("insert into e values (1, 'x', 2.5)");
    // The checks below index columns by their place in this list, so c[0] is count(*) and c[10] is
    // @@rowcount. Adding an expression in the middle shifts every later index.
    Recorder r = run("select count(*), 'EOB', len(s), upper(s), getdate(), cast(a as varchar(5)), "
                     "convert(float, a), s + 'y' as joined, sum(m), 1.25, @@rowcount from e");
    ASSERT_EQ(r.results.size(), 1u) << r.first_error();
    const auto& c = r.results[0].columns;
    ASSERT_EQ(c.size(), 11u);
    EXPECT_EQ(c[0].type, SqlType::Int);
    // An expression without an alias has an empty name, unlike `joined` below.
    EXPECT_EQ(c[0].name, "");
    EXPECT_EQ(c[1].type, SqlType::VarChar);
    // A string literal is as long as its text, upper() keeps the varchar(12) of its argument, and
    // the cast takes its stated 5.
    EXPECT_EQ(c[1].length, 3u);
    EXPECT_EQ(c[2].type, SqlType::Int);
    EXPECT_EQ(c[3].type, SqlType::VarChar);
    EXPECT_EQ(c[3].length, 12u);
    EXPECT_EQ(c[4].type, SqlType::DateTime);
    EXPECT_EQ(c[5].type, SqlType::VarChar);
    EXPECT_EQ(c[5].length, 5u);
    EXPECT_EQ(c[6].type, SqlType::Float);
    EXPECT_EQ(c[7].type, SqlType::VarChar);
    EXPECT_EQ(c[7].name, "joined");
    EXPECT_EQ(c[8].type, SqlType::Money);
    EXPECT_EQ(c[9].type, SqlType::Numeric);
    EXPECT_EQ(c[9].scale, 2);
    EXPECT_EQ(c[10].type, SqlType::Int);
    // The getdate() value changes between runs, so only its type is checked. Sum(m) is 2.5 in
    // ten-thousandths, 25000, and 1.25 at scale 2 shows as 125.
    const auto& row = r.results[0].rows.at(0);
    EXPECT_EQ(show(row[0]), "1");
    EXPECT_EQ(show(row[1]), "EOB");
    EXPECT_EQ(show(row[5]), "1");
    EXPECT_EQ(show(row[7]), "xy");
    EXPECT_EQ(show(row[8]), "25000");
    EXPECT_EQ(show(row[9]), "125");
}

// len() skips trailing blanks and counts characters, so 'ab  ' gives 2 and 'Grüße' 5, while
// datalength() counts bytes, 4 for 'ab  ' and 2 for 'é'. The '|' appended after rtrim() proves the
// blanks are gone and appears beside the column separator as `a||`. upper() leaves ß alone, and
// charindex() ignores case and counts from 1.
TEST_F(EngineTest, StringFunctionsCountCharactersAndTrailingBlanksAsSqlServer) {
    EXPECT_EQ(rows_of("select len('ab  '), datalength('ab  '), len('Grüße'), datalength('é'), "
                      "ltrim('  a'), rtrim('a  ') + '|', substring('abcdef', 2, 3), isnull(null, 'z'), "
                      "lower('ÀB'), upper('straße é'), left('abc', 2), right('abc', 2), charindex('C', 'abcabc')"),
              std::vector<std::string>{"2|4|5|2|a|a||bcd|z|àb|STRAßE É|ab|bc|3"});
}

}  // namespace

}  // namespace rowfeed::server::testing

namespace rowfeed::server::testing {

namespace {

// Adding months or years keeps the day where it exists and otherwise takes the month's last: 31
// January plus a month is 29 February 2024, and 29 February less a year is 28 February 2023. Three
// milliseconds after .997 is one datetime tick, which reaches midnight.
TEST_F(EngineTest, DateFunctionsCountAsSqlServerDoes) {
    EXPECT_EQ(rows_of("select dateadd(day, 1, '20240131'), dateadd(month, 1, '20240131'), dateadd(yy, -1, '20240229 10:00'), "
                      "dateadd(ms, 3, '20240131 23:59:59.997')"),
              std::vector<std::string>{"2024-02-01 00:00:00.000|2024-02-29 00:00:00.000|2023-02-28 10:00:00.000|"
                                       "2024-02-01 00:00:00.000"});
    // datediff() counts boundaries crossed, not time elapsed: 23:00 to 01:00 is one day, and 10:59
    // to 11:00 is one hour. The week boundary lies between Saturday the 6th and Sunday the 7th.
    EXPECT_EQ(rows_of("select datediff(day, '20240131 23:00', '20240201 01:00'), datediff(year, '20231231', '20240101'), "
                      "datediff(month, '20240115', '20240301'), datediff(hour, '20240101 10:59', '20240101 11:00'), "
                      "datediff(week, '20240106', '20240107')"),
              std::vector<std::string>{"1|1|2|1|1"});
    // 7 January 2024 is a Sunday, and Sunday is weekday 1. 1 February is day 32, after the 31 days
    // of January.
    EXPECT_EQ(rows_of("select year('20240131'), month('20240131'), day('20240131'), datepart(dw, '20240107'), "
                      "datepart(hh, '20240131 14:05:09'), datepart(dayofyear, '20240201')"),
              std::vector<std::string>{"2024|1|31|1|14|32"});
    // `century` is not an accepted date part, which is error 155.
    EXPECT_EQ(run("select dateadd(century, 1, '20240101')").errors(), std::vector<int>{155});
}

}  // namespace

}  // namespace rowfeed::server::testing
