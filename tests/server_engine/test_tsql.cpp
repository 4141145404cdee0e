// T-SQL expressions and statements over the wire, with the answers or error numbers SQL
// Server gives for them: checked integers, exact decimals, string types, CONVERT's styles.
#include "tests/server_engine/WireFixture.h"

#include <algorithm>

namespace rowfeed::server::testing {

namespace {

// A batch and what it must leave behind. The strings are not owned, so text built at run time has
// to outlive the case.
struct Case {
    const char* sql;
    const char* rows;       // the rows of the last result, joined with ';'; empty for none
    int error = 0;          // the one error expected, or 0 for none
    int warning = 0;        // a warning expected among the informational messages
};

// Columns within a row already arrive joined with '|'. Rows "2" and "3" become "2;3".
std::string joined(const std::vector<std::vector<std::string>>& results) {
    std::string out;
    if (results.empty()) return out;
    // Only the last result counts, so a batch may do other selects first and be judged by its
    // final one.
    for (const auto& row : results.back()) out += (out.empty() ? "" : ";") + row;
    return out;
}

// Most cases run as ODBC clients and the shell connect, with ANSI_WARNINGS on: overflow and
// division by zero are errors. The DB-Library default (off) has a test of its own.
class TsqlTest : public WireTest {
protected:
    // The base class must connect before the option can be set. It holds for the session, so every
    // case in a test inherits it unless the test changes it.
    void SetUp() override {
        WireTest::SetUp();
        results("set ansi_warnings on");
    }

    // Cases run in order on one connection: tables, rows and SET options from one carry over to
    // the next, and many cases depend on that.
    void expect_cases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Both lists collect across batches, so they are emptied to leave only what this case
            // causes.
            server_messages().clear();
            server_notices().clear();
            const std::string rows = joined(results(c.sql));
            EXPECT_EQ(rows, c.rows) << c.sql;
            // The list must match exactly: a second error fails the case just as a missing one
            // does.
            EXPECT_EQ(server_messages(), c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.sql;
            const auto& notices = server_notices();
            // An expected warning may stand among other notices. When none is expected, only the
            // two arithmetic warnings 3606 and 3607 are ruled out and other notices are ignored.
            if (c.warning) EXPECT_NE(std::find(notices.begin(), notices.end(), c.warning), notices.end()) << c.sql;
            else EXPECT_EQ(std::count_if(notices.begin(), notices.end(), [](int n) { return n == 3606 || n == 3607; }), 0) << c.sql;
        }
    }
};

// The result type follows the operands, not the size of the value: two tinyints stay tinyint and
// 300 overflows, while tinyint plus an int literal is int and gives 300.
TEST_F(TsqlTest, IntegerArithmeticIsCheckedInItsType) {
    // Integer division drops the fraction, so -7 / 2 is -3 and 2 + 12 - 3 is 11. The sum over an
    // int column is an int and overflows at 2147483648, but the same sum over bigint fits. In the
    // last case the first row is already sent when the second, too large for int, raises the
    // error.
    expect_cases({
        {"select 2147483647 + 1", "", 8115},
        {"select 2147483646 + 1, -2147483647 - 1", "2147483647|-2147483648"},
        {"select -2147483647 - 2", "", 8115},
        {"select cast(200 as tinyint) + cast(100 as tinyint)", "", 8115},
        {"select cast(200 as tinyint) + 100", "300"},
        {"select cast(32767 as smallint) * cast(2 as smallint)", "", 8115},
        {"select cast(9223372036854775807 as bigint) + 1", "", 8115},
        {"select 9223372036854775807 + 1", "9223372036854775808"},     // a numeric(19,0) literal
        {"select 7 / 2, 7 % 3, -7 / 2, 2 + 3 * 4 - 10 / 3", "3|1|-3|11"},
        {"select 1 / 0", "", 8134},
        {"select cast(300 as tinyint)", "", 220},
        {"create table big (v int not null) insert big values (2147483647) insert big values (1)", ""},
        {"select sum(v) from big", "", 8115},
        {"select sum(cast(v as bigint)) from big", "2147483648"},
        // Columns of a derived table have no declared type: a value is never sent wrapped.
        {"select s + 0 from (select sum(cast(v as bigint)) as s from big) d", "2147483648"},
        {"select x from (select 1 as x union all select 3000000000) d", "1", 8115},
    });
}

// The same faults give NULL with a warning, NULL without one, or an error, depending on the
// session's options. The cases switch these one after another, and those not switched back stay
// set.
TEST_F(TsqlTest, AnsiWarningsArithabortAndConcatNullYieldsNullDecideWhatAFaultGives) {
    // Undoes what SetUp switched on, so this test starts from the DB-Library default.
    results("set ansi_warnings off\n"
            "create table w (t tinyint null, s varchar(3) null, n int not null)\n"
            "create table kept (v int not null)");
    // 256 does not fit tinyint and is stored as NULL, and 'abcdef' is cut to 'abc'. A NULL from an
    // overflow still may not enter the NOT NULL column, hence 515. With CONCAT_NULL_YIELDS_NULL
    // off, NULL acts as an empty string in +, so 'x' + NULL + 'y' has length 2. ARITHIGNORE
    // silences the warning and shows as bit 128 of @@options.
    expect_cases({
        {"select 2147483647 + 1, 7", "NULL|7", 0, 3606},
        {"select 1 / 0, 1.0 / 0, 5 % 0", "NULL|NULL|NULL", 0, 3607},
        {"select cast(300 as tinyint), cast(123456.789 as numeric(5,2))", "NULL|NULL", 0, 3606},
        {"insert w values (256, 'abcdef', 1)", "", 0, 3606},
        {"select t, s from w", "NULL|abc", 0, 0},
        {"insert w values (1, 'x', 2147483647 + 1)", "", 515, 3606},
        {"select 'a' + NULL, NULL + 'b', 'a' + 'b', len('x' + NULL + 'y')", "a|b|ab|2", 0, 0},
        {"update w set s = s + NULL, t = 1\nselect s + '!', t from w", "abc!|1", 0, 0},
        {"set concat_null_yields_null on\nselect 'a' + NULL, 'a' + 'b'", "NULL|ab", 0, 0},
        {"set arithignore on\nselect 1 / 0, @@options & 128\nset arithignore off", "NULL|128", 0, 0},
        // ARITHABORT with ANSI_WARNINGS off: the error ends the batch and its transaction.
        {"set arithabort on\nbegin transaction\ninsert kept values (1)\nselect 1 / 0\ninsert kept values (2)", "", 8134, 0},
        {"select count(*), @@trancount from kept", "0|0", 0, 0},
        // With ANSI_WARNINGS on, ARITHABORT changes nothing: the statement ends, the batch goes on.
        {"set ansi_warnings on\nselect 1 / 0\nselect 'next'", "next", 8134, 0},
        {"insert w values (1, 'abcd', 1)", "", 8152, 0},
    });
}

// Two identity tables with different seeds make it visible which insert a value came from: ids
// counts from 100, logged from 1.
TEST_F(TsqlTest, ScopeIdentityIsTheScopesOwnWhereIdentityIsTheSessions) {
    results("create table ids (id int identity(100, 1), v int null)\n"
            "create table logged (id int identity(1, 1), v int null)");
    // Sent apart from the tables because a procedure's body runs to the end of its batch. It
    // selects scope_identity() before its own insert, where its scope has no value yet.
    results("create procedure log_it as begin select scope_identity() insert logged (v) values (1) end");
    // After the first batch scope_identity() is 100 from ids, while @@identity is 1 from the
    // insert inside the procedure. The second call returns NULL and stores logged row 2, which the
    // next batch sees in @@identity but not in its own scope. OUTPUT on the insert does not hide
    // the new value from scope_identity().
    expect_cases({
        {"insert ids (v) values (1)\nexec log_it\nselect scope_identity(), @@identity", "100|1"},
        {"exec log_it", "NULL"},
        {"select scope_identity(), @@identity", "NULL|2"},        // a batch of its own
        {"insert ids (v) values (2)\nselect scope_identity(), @@identity", "101|101"},
        {"insert ids (v) output inserted.id values (3)\nselect scope_identity()", "102"},
    });
}

// The first sum needs 18 digits, more than a double can hold exactly, so any step through floating
// point would show.
TEST_F(TsqlTest, DecimalArithmeticIsExactWithSqlServersPrecisionAndScale) {
    // A value too large for its type, such as 123456.789 in numeric(5,2), is an error, but surplus
    // decimals are rounded away from zero at the half: -123.455 gives -123.46. Division cuts
    // instead: 2.0 / 3 is 0.666666. Multiplication adds the scales, so 1.5 * 2.25 keeps three
    // decimals.
    expect_cases({
        {"select 12345678901234.5678 + 0.0001", "12345678901234.5679"},
        {"select cast(12345678901234.5678 as money) + cast(0.0001 as money)", "12345678901234.5679"},
        {"select cast(123456.789 as numeric(5,2))", "", 8115},
        {"select cast(123.456 as numeric(5,2)), cast(-123.455 as numeric(5,2))", "123.46|-123.46"},
        {"select 2.0 / 3, 7.0 / 2, 1.5 * 2.25, 0.1 + 0.2", "0.666666|3.500000|3.375|0.3"},
        {"select cast(1 as money) / 3", "0.3333"},
        {"select 1.0 / 0", "", 8134},
        {"select case when 0.1 + 0.2 = 0.3 then 1 else 0 end", "1"},
    });
}

// An expression may be valid in its own type and still not fit the column, so the check has to
// happen at the write.
TEST_F(TsqlTest, ValuesWrittenToColumnsAreCheckedAgainstTheColumnsType) {
    // The first row sits at the upper limit of each integer type, so adding 1 to any of them must
    // fail.
    results("create table n (i int, t tinyint, s smallint, d numeric(5,2) null)\n"
            "insert n (i, t, s) values (2147483647, 255, 32767)");
    // The error depends on the source type: an int that is too large for tinyint or smallint gives
    // 220, a string gives 244, and a value beyond int gives 8115. Going into int, 1.9 is cut to 1,
    // while 123.456 is rounded to 123.46 for the numeric column. The select in the middle shows
    // that the failed updates left the first row as it was.
    expect_cases({
        {"update n set i = i + 1", "", 8115},
        {"update n set t = t + 1", "", 220},
        {"update n set s = i", "", 220},
        {"insert n (i, t, s) values (1, 256, 1)", "", 220},
        {"insert n (i, t, s) values (1, 1, '99999')", "", 244},
        {"insert n (i, t, s) values (2147483648, 1, 1)", "", 8115},
        {"update n set d = 1234.5", "", 8115},
        {"insert n (i, t, s, d) values (1.9, 0, 0, 123.456)", ""},
        {"select i, t, s, d from n order by i", "1|0|0|123.46;2147483647|255|32767|NULL"},
        {"delete n where i = 1", ""},
        {"insert n values (5, 5, 5, 5)", ""},
        {"select count(*) from n", "2"},
    });
}

// Covers values whose stored form differs from the one written: 0.1 is narrowed to four bytes, and
// 0x01 is filled with zero bytes on the right to 010000.
TEST_F(TsqlTest, RealAndBinaryColumnsKeepTheirTypesPrecision) {
    results("create table stored (r real null, b binary(3) null)\n"
            "insert stored values (0.1, 0x01)");
    // The widened real is 0.10000000149011612, so comparing it with the double 0.1 would find
    // nothing; the comparison must be made in the precision of real. The last case sends the
    // largest double, the smallest, and the smallest normal one, which must return with all their
    // digits.
    expect_cases({
        {"select count(*) from stored where r = 0.1", "1"},
        {"select count(*) from stored where r = 0.100000001490116", "1"},     // as a client writes the 4-byte value
        {"select cast(r as float), b, datalength(b) from stored", "0.10000000149011612|010000|3"},
        {"select 1.7976931348623157e308, 4.9406564584124654e-324, 2.2250738585072014e-308",
         "1.7976931348623157e+308|4.9406564584124654e-324|2.2250738585072014e-308"},
    });
}

// Each row adds a last digit that a floating-point sum could lose over 10000 additions.
TEST_F(TsqlTest, MoneySumsOverManyRowsAreExactToTheLastDigit) {
    // The loop runs inside one transaction, so the inserts share a single commit.
    results("create table ledger (v money not null)\n"
            "declare @i int = 0\n"
            "begin transaction\n"
            "while @i < 10000 begin insert ledger values (1234567.8901 + @i * 0.0001) set @i = @i + 1 end\n"
            "commit");
    // The rows are 1234567.8901 plus i * 0.0001 for i from 0 to 9999. The base parts add up to
    // 12345678901 and the steps to 4999.5, which gives 12345683900.5000. The average is
    // 1234568.39005, cut to four decimals.
    expect_cases({
        {"select count(*), sum(v), avg(v), min(v), max(v) from ledger", "10000|12345683900.5000|1234568.3900|1234567.8901|1234568.8900"},
    });
}

TEST_F(TsqlTest, StringsAreTypedAndComparedAsSqlServerDoes) {
    // replicate stops at 8000 bytes unless its input is varchar(max). Comparison ignores case and
    // trailing blanks, so 'abc' equals 'ABC '. A cast to varchar without a length keeps 30
    // characters.
    expect_cases({
        {"select len(replicate('x', 5000)), datalength(replicate('x', 9000))", "5000|8000"},
        {"select len(replicate(cast('x' as varchar(max)), 9000))", "9000"},
        {"select case when 'abc' = 'ABC ' then 1 else 0 end, case when upper('a') <> 'A  ' then 1 else 0 end", "1|0"},
        {"select cast(5 as varchar) + 'x', len(cast(replicate('y', 40) as varchar))", "5x|30"},
    });
}

// Every pattern runs with the same escape character, so a pattern needs '!' only where a wildcard
// is meant literally.
TEST_F(TsqlTest, LikeMatchesCharacterSetsAndRangesAsSqlServerDoes) {
    struct Like {
        const char* text;
        const char* pattern;
        bool matches;
    };
    // "[[]x]" is a set holding only '[' followed by the plain text "x]", so it matches "[x]".
    // "50[%]" takes the percent sign literally. The long row of a's contains no c, so the match
    // has to fail after trying the many wildcards, and do so in reasonable time.
    const Like likes[] = {
        {"Smith", "sm_th", true},    {"Smith", "[rs]mith", true},  {"Smith", "[^s]mith", false},
        {"b7", "[a-c][0-9]", true},  {"d7", "[a-c][0-9]", false},   {"50%", "50[%]", true},
        {"500", "50[%]", false},     {"a_b", "a!_b", true},         {"axb", "a!_b", false},
        {"[x]", "[[]x]", true},      {"abc", "%", true},            {"", "%", true},
        {"Grüße", "GRÜ%", true},     {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "%a%a%a%a%a%a%a%a%c", false},
    };
    for (const Like& l : likes) {
        // Text and pattern are put between quotes as they are, so an entry in the list must not
        // contain a single quote.
        const std::string sql = std::string("select case when '") + l.text + "' like '" + l.pattern +
                                "' escape '!' then 1 else 0 end";
        EXPECT_EQ(joined(results(sql)), l.matches ? "1" : "0") << sql;
    }
}

// Styles are checked in both directions: from a value to text, and from text to a value.
TEST_F(TsqlTest, ConvertFormatsDatesAndBinaryInTheirStyles) {
    // A day below 10 and an hour after noon tell padded from unpadded days and 12-hour from
    // 24-hour styles.
    const std::string d = "cast('2026-12-05 15:04:09.123' as datetime)";
    auto styled = [&](int style) { return "select convert(varchar(30), " + d + ", " + std::to_string(style) + ")"; };
    const std::vector<std::pair<int, const char*>> styles = {
        {0, "Dec  5 2026  3:04PM"}, {1, "12/05/26"}, {3, "05/12/26"}, {23, "2026-12-05"},
        {101, "12/05/2026"}, {103, "05/12/2026"}, {108, "15:04:09"}, {112, "20261205"},
        {120, "2026-12-05 15:04:09"}, {121, "2026-12-05 15:04:09.123"}, {126, "2026-12-05T15:04:09.123"},
    };
    // Owns the statements; the cases keep only pointers into them.
    std::vector<std::string> texts;
    std::vector<Case> cases;
    // Reserved in full so that adding a statement never moves the earlier ones, which would leave
    // the c_str() pointers in cases dangling.
    texts.reserve(styles.size());
    for (const auto& [style, expected] : styles) {
        texts.push_back(styled(style));
        cases.push_back({texts.back().c_str(), expected});
    }
    // The current time cannot be compared with a fixed text, so only its shape of two digits,
    // colon, two digits, colon, two digits is matched.
    cases.push_back({"select case when convert(varchar(8), getdate(), 108) like '__:__:__' then 1 end", "1"});
    expect_cases(cases);
    // Style 103 reads the day first and style 1 the month first with a two-digit year. For binary,
    // style 1 writes and reads the 0x prefix and style 2 leaves it out. A style the server does
    // not support gives 40100 instead of a guess at the format.
    expect_cases({
        {"select convert(varchar(10), convert(datetime, '25/12/2026', 103), 23)", "2026-12-25"},
        {"select convert(varchar(10), convert(date, '12/25/26', 1), 101)", "12/25/2026"},
        {"select convert(varchar(10), 0x1A2B, 1), convert(varchar(10), 0x1A2B, 2)", "0x1A2B|1A2B"},
        {"select convert(varchar(10), convert(varbinary(4), '0x1A2B', 1), 2)", "1A2B"},
        {"select convert(varchar, getdate(), 104)", "", 40100},
    });
}

TEST_F(TsqlTest, TryCatchHandsTheErrorToTheCatchBlock) {
    using Results = std::vector<std::vector<std::string>>;
    // The failing select sends no result and the one after it is skipped. Outside the catch block
    // error_number() is NULL again.
    EXPECT_EQ(results("begin try\n select 1 / 0\n select 'not reached'\nend try\n"
                      "begin catch\n select error_number(), error_message(), error_severity()\nend catch\n"
                      "select 'after', error_number()"),
              (Results{{"8134|Divide by zero error encountered.|16"}, {"after|NULL"}}));
    // An error that was caught must not reach the client as a message.
    EXPECT_TRUE(server_messages().empty());
    // The inner block reads state 3, then THROW without arguments raises the same error again, and
    // the outer block sees the original number and text.
    EXPECT_EQ(results("begin try\n begin try throw 50001, 'inner', 3 end try\n"
                      " begin catch select error_state() throw end catch\nend try\n"
                      "begin catch select error_number(), error_message() end catch"),
              (Results{{"3"}, {"50001|inner"}}));
    // Without an error the catch block is passed over.
    EXPECT_EQ(results("begin try select 'fine' end try begin catch select 'no' end catch"), (Results{{"fine"}}));
    // %5.2s takes two characters of 'abcdef' and pads them on the left to five, %x writes 255 as
    // ff, and %% stands for one percent sign. The last column is the state, 2.
    EXPECT_EQ(results("begin try raiserror('Order %d of %s: %5.2s|%x%%', 16, 2, 42, 'ACME', 'abcdef', 255) end try\n"
                      "begin catch select error_message(), error_state() end catch"),
              (Results{{"Order 42 of ACME:    ab|ff%|2"}}));
    // An uncaught THROW ends the batch, so the select after it never runs. THROW without arguments
    // is refused outside a catch block, and so is the number 10, which is too low for a user
    // error.
    expect_cases({
        {"throw 50002, 'uncaught', 1\nselect 'not reached'", "", 50002},
        {"throw", "", 10704},
        {"throw 10, 'low', 1", "", 35100},
    });
}

// The whole batch has to be parsed before its first statement starts, or the inserts in front of
// the errors would leave rows.
TEST_F(TsqlTest, ASyntaxErrorAnywhereFailsTheBatchBeforeAnyOfItRuns) {
    results("create table ran (step int not null)");
    // Each case starts with a valid insert and breaks differently after it: an open or stray
    // parenthesis, BEGIN or END without its partner, CASE without END, TRY without CATCH. The
    // count of 0 at the end covers them all.
    expect_cases({
        {"insert ran values (1)\nselect (1 + 2", "", 102},
        {"insert ran values (2)\nselect 1)", "", 102},
        {"insert ran values (3)\nbegin\nselect 1", "", 102},
        {"insert ran values (4)\nend", "", 102},
        {"insert ran values (5)\nselect case when 1 = 1 then 2", "", 102},
        {"insert ran values (6)\nbegin try select 1 end try\nselect 2", "", 102},
        {"select count(*) from ran", "0"},
    });
}

// The same batch runs with the option off and on, and the rows left in the table tell the two
// apart.
TEST_F(TsqlTest, XactAbortEndsTheBatchAndRollsBackOnAnError) {
    results("create table kept (v int not null)");
    // With the option off only the failing select ends, so rows 1 and 2 are both committed. With
    // it on the batch stops at the error, row 3 is rolled back and row 4 is never tried: the count
    // stays 2 and no transaction is left open.
    expect_cases({
        {"begin transaction\ninsert kept values (1)\nselect 1 / 0\ninsert kept values (2)\ncommit", "", 8134},
        {"select count(*), @@trancount from kept", "2|0"},
        {"set xact_abort on\nbegin transaction\ninsert kept values (3)\nselect 1 / 0\ninsert kept values (4)\ncommit", "", 8134},
        {"select count(*), @@trancount from kept", "2|0"},
        {"set xact_abort off", ""},
    });
}

// A form the server does not implement must give 40100, so a client can tell it from a syntax
// error or a wrong answer.
TEST_F(TsqlTest, EverydayFormsWorkOrSayTheyAreNotSupported) {
    // Starts with the rows 1 to 5. The cases below change them in sequence, so moving or adding
    // one can alter the results after it.
    results("create table nums (n int not null)\n"
            "insert nums values (1) insert nums values (2) insert nums values (3) insert nums values (4) insert nums values (5)");
    // The first two updates turn 1 into 11 and back. The joined update reads the old values on
    // both sides: 1 + 2 gives 3 and 2 + 3 gives 5, leaving 3, 3, 4, 5, 5. The OUTPUT cases insert
    // 9, raise it to 10 and delete it, so the final count is 5 again, which also shows that the
    // refused statements wrote nothing. The refused identity steps create no table, so stepped can
    // still be created with a step of 1.
    expect_cases({
        {"select n from nums order by n offset 1 rows fetch next 2 rows only", "2;3"},
        {"select n from nums order by n offset 3 rows", "4;5"},
        {"select top (2) n from nums order by n desc", "5;4"},
        {"select iif(n > 2, 'big', 'small'), choose(n, 'a', 'b', 'c') from nums where n in (1, 3, 5) order by n",
         "small|a;big|c;big|NULL"},
        {"select try_cast('12' as int), try_cast('x' as int), try_convert(int, 'y'), try_convert(datetime, 'no')", "12|NULL|NULL|NULL"},
        {"select isnumeric('12.5'), isnumeric('-1e5'), isnumeric('$1,000'), isnumeric('abc'), isnumeric('')", "1|1|1|0|0"},
        {"if exists (select * from nums where n = 3) select 'yes' else select 'no'", "yes"},
        {"select datename(month, '2024-02-10'), datename(weekday, '2024-02-10'), datename(day, '2024-02-10')",
         "February|Saturday|10"},
        {"select convert(varchar(10), eomonth('2024-02-10'), 23), convert(varchar(10), eomonth('2024-01-31', 1), 23)",
         "2024-02-29|2024-02-29"},
        {"select len(cast(newid() as varchar(36))), case when newid() = newid() then 1 else 0 end", "36|0"},
        {"select string_agg(n, ',') from nums where n < 3", "1,2"},
        {"select format(getdate(), 'yyyy')", "", 40100},
        {"select string_agg(n, ',') within group (order by n desc) from nums", "", 40100},
        {"update nums set n = n + 10 from nums where n = 1", ""},
        {"update nums set n = n - 10 from nums x where x.n = 11", ""},
        {"update x set x.n = x.n + y.n from nums x inner join nums y on y.n = x.n + 1 where x.n < 3", ""},
        {"select n from nums order by n", "3;3;4;5;5"},
        {"select top 50 percent n from nums order by n", "3;3;4"},        // 2.5 of 5 rows, rounded up
        {"declare @p float = 20 select top (@p) percent n from nums order by n desc", "5"},
        {"select top 0 percent n from nums", ""},
        {"select top 100 percent n from nums where n > 4", "5;5"},
        {"select top 101 percent n from nums", "", 1031},
        {"select top 50 percent with ties n from nums order by n", "", 40100},
        {"merge nums using nums as s on 1 = 0 when not matched then insert values (1);", "", 40100},
        {"insert nums output inserted.* values (9)", "9"},
        {"update nums set n = n + 1 output inserted.n where n = 9", "10"},
        {"delete nums output deleted.* where n = 10", "10"},
        {"delete nums output inserted.n where n = 10", "", 40100},
        {"update nums set n = 1 output deleted.n where n = 0", "", 40100},
        {"insert nums output inserted.nosuch values (9)", "", 207},
        {"create table io (output int null) insert io (output) values (1) update io set output = 2 select output from io", "2"},
        {"create table stepped (id int identity(10, 5), v int null)", "", 40100},
        {"create table stepped (id int identity(10, -1), v int null)", "", 40100},
        {"create table stepped (id int identity(10, 1), v int null) insert stepped (v) values (1) select id from stepped", "10"},
        {"select count(*) from nums", "5"},
    });
}

}  // namespace

}  // namespace rowfeed::server::testing
