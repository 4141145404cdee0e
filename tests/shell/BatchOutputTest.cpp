// What a batch shows, end to end: every result in order with its count, the server's
// messages where they arrived, line numbers, the exit status, and the commands and options
// of SQL Server's command-line tools.
#include "tests/shell/ShellProgramFixture.h"

#include <gtest/gtest.h>

using shell_test::RunResult;
using shell_test::ShellProgram;

namespace {

// One run of the program and what must come back. The loop below writes the script to a file and
// adds the -i itself, so a case lists just the options it is about, and a script may span several
// batches split by go.
struct BatchCase {
    const char* name;
    // These go ahead of the -i pair on the command line. An empty list runs the script with the
    // program's defaults.
    std::vector<std::string> options;
    const char* script;         // run with -i
    // Compared whole, so padding, dashes and the final newline count. With -w 12, two columns of 8
    // and a blank make 17 characters: the header breaks into "first    sec" and "ond", and the
    // dashes into 12 and 5.
    const char* out;            // standard output, exactly
    // Just a part of standard error has to match, so an entry can stop early, as "Msg 8134" does,
    // or leave out text that may differ.
    const char* err;            // found in standard error ("" : standard error is empty)
    // An SQL error makes this 1 even when later statements succeed. With -V 17 the severity 16
    // error is still printed, but the status stays 0.
    int status;
};

// The single NOT NULL column is what makes INSERT INTO t VALUES (NULL) fail with message 515,
// which the first two cases count on.
const char* const table_t = "CREATE TABLE t (i int NOT NULL)\n";

// The cases run in this order against one database, so a new one must not depend on objects an
// earlier one left behind, nor reuse their names: u is dropped by the case that creates it, while
// p is created once and not dropped. Counts can be followed by hand: inserting 1 into u affects
// one row, copying u into itself one more, and the UPDATE then touches 2, with no line for CREATE
// or DROP. With -h 2 the header returns after the second row, before the 3.
const BatchCase batch_cases[] = {
    {"two results and an error between them", {},
     "SELECT 1 AS a\nINSERT INTO t VALUES (NULL)\nSELECT 2 AS b\n",
     "a\n-\n1\n(1 row affected)\nb\n-\n2\n(1 row affected)\n",
     "Msg 515, Level 16, State 2, Line 2\nCannot insert the value NULL into column 'i'", 1},
    {"an error before the only result", {},
     "INSERT INTO t VALUES (NULL)\nSELECT 2 AS b\n",
     "b\n-\n2\n(1 row affected)\n", "Msg 515, Level 16, State 2, Line 1\n", 1},
    {"PRINT between two results", {},
     "SELECT 1 AS a\nPRINT 'between'\nSELECT 2 AS b\n",
     "a\n-\n1\n(1 row affected)\nbetween\nb\n-\n2\n(1 row affected)\n", "", 0},
    {"a count per statement, none for DDL", {},
     "CREATE TABLE u (n int NULL)\nINSERT INTO u VALUES (1)\nINSERT INTO u SELECT n FROM u\n"
     "UPDATE u SET n = 2\nDROP TABLE u\n",
     "(1 row affected)\n(1 row affected)\n(2 rows affected)\n", "", 0},
    {"RAISERROR of severity 10 and 16", {},
     "RAISERROR('only a note', 10, 1)\nRAISERROR('a failure', 16, 3)\n",
     "only a note\n", "Msg 50000, Level 16, State 3, Line 2\na failure\n", 1},
    {"-V above the error's severity", {"-V", "17"},
     "RAISERROR('shown, not failed', 16, 1)\n", "", "Msg 50000, Level 16, State 1, Line 1\nshown, not failed\n", 0},
    {"a procedure's line and name", {},
     "CREATE PROCEDURE p AS\nBEGIN\n  PRINT 'in p'\n  RAISERROR('from p', 16, 1)\nEND\ngo\nEXEC p\n",
     "in p\n", "Msg 50000, Level 16, State 1, Line 4, Procedure p\nfrom p\n", 1},
    {"later batches run after a failure", {},
     "SELECT 1/0 AS x\ngo\nSELECT 2 AS after\n", "after\n-----\n    2\n(1 row affected)\n",
     "Msg 8134, Level 16, State 1, Line 1\nDivide by zero error encountered.\n", 1},
    {"-b stops at the failing batch", {"-b"},
     "SELECT 1/0 AS x\ngo\nSELECT 2 AS never\n", "", "Msg 8134", 1},
    {"a changed database is a note for --verbose only", {}, "USE master\n", "", "", 0},
    {"--verbose shows it", {"--verbose"}, "USE master\n", "Changed database context to 'master'.\n", "", 0},
    {"-v and :setvar fill $(NAME)", {"-v", "n=42"},
     "SELECT $(n) AS v\ngo\n:setvar n 7\nSELECT $(n) AS w\n",
     "v\n--\n42\n(1 row affected)\nw\n-\n7\n(1 row affected)\n", "", 0},
    {"an unknown variable fails its batch", {},
     "SELECT '$(nowhere_defined)' AS v\ngo\nSELECT 1 AS next\n", "next\n----\n   1\n(1 row affected)\n",
     "'nowhere_defined' scripting variable not defined.", 1},
    {"GO 3 runs the batch three times", {},
     "INSERT INTO t VALUES (5)\nGO 3\nSELECT COUNT(*) AS n FROM t\n",
     "(1 row affected)\n(1 row affected)\n(1 row affected)\nn\n-\n3\n(1 row affected)\n", "", 0},
    {"exit ends the script", {}, "SELECT 1 AS a\ngo\nexit\nSELECT 2 AS b\n", "a\n-\n1\n(1 row affected)\n", "", 0},
    {"a colon in a comment or a literal is text without --param", {},
     "-- meet at 10:30 with :boss\nSELECT '10:30' AS t\n", "t\n-----\n10:30\n(1 row affected)\n", "", 0},
    {"and with --param", {"--param", "who=x"},
     "-- meet at 10:30 with :boss\nSELECT '10:30' AS t, :who AS w\n",
     "t     w\n----- -\n10:30 x\n(1 row affected)\n", "", 0},
    {"-W, -s and -h -1", {"-W", "-s", ",", "-h", "-1"},
     "SELECT 1 AS a, 'xyz' AS b\n", "1,xyz\n(1 row affected)\n", "", 0},
    {"-h 2 repeats the header", {"-h", "2"},
     "SELECT 1 AS a UNION ALL SELECT 2 UNION ALL SELECT 3\n",
     "a\n-\n1\n2\na\n-\n3\n(3 rows affected)\n", "", 0},
    {"-w wraps long lines", {"-w", "12"}, "SELECT 'abcdefgh' AS first, 'ijklmnop' AS second\n",
     "first    sec\nond\n-------- ---\n-----\nabcdefgh ijk\nlmnop\n(1 row affected)\n", "", 0},
    {"-Y cuts char columns, -y the others", {"-Y", "5", "-y", "6"},
     "SELECT CAST('abcdefghij' AS char(10)) AS c, 'abcdefghij' AS v\n",
     "c     v\n----- ------\nab... abc...\n(1 row affected)\n", "", 0},
    {"-e echoes the batch", {"-e"}, "SELECT 1 AS a\n", "SELECT 1 AS a\na\n-\n1\n(1 row affected)\n", "", 0},
    {"date-times at the ends of the range and around day zero", {"--format", "csv"},
     "SELECT CAST('17530101 00:00:00.003' AS datetime) AS a, CAST('99991231 23:59:59.997' AS datetime) AS b,\n"
     "  CAST('18991229 12:00' AS datetime) AS c, CAST('18991229 23:59:59.997' AS datetime) AS d\n",
     "a,b,c,d\r\n1753-01-01 00:00:00.003,9999-12-31 23:59:59.997,1899-12-29 12:00:00.000,1899-12-29 23:59:59.997\r\n",
     "(1 row affected)", 0},
    {"values read from the record as they are, NULLs apart", {"--format", "json"},
     "SELECT CAST('00010101 00:00:00.001' AS datetime2(3)) AS a, CAST(-2147483648 AS int) AS i,\n"
     "  CAST(0.1 AS float) AS f, CAST('abcd' AS varchar(4)) AS s, CAST(NULL AS int) AS ni,\n"
     "  CAST(NULL AS varchar(4)) AS ns, CAST(NULL AS datetime) AS nd, '' AS e\n",
     "[\n  {\"a\": \"0001-01-01 00:00:00.001\", \"i\": -2147483648, \"f\": 0.1, \"s\": \"abcd\", \"ni\": null, "
     "\"ns\": null, \"nd\": null, \"e\": \"\"}\n]\n",
     "(1 row affected)", 0},
    {"wide characters take two cells", {},
     "SELECT N'日本' AS k, 1 AS n UNION ALL SELECT N'abcde', 2\n",
     "k     n\n----- -\n日本  1\nabcde 2\n(2 rows affected)\n", "", 0},
};

}  // namespace

// Order on standard output is checked by exact comparison, but standard output and standard error
// are captured apart, so the place of an error between two results is not visible here; the -o
// test further down covers that. The date-time case includes 1899-12-29, three days before SQL
// Server's day zero of 1900-01-01, where the day number is negative while the time of day still
// counts forward.
TEST_F(ShellProgram, ShowsEveryResultAndMessageOfABatchInOrder) {
    setup(table_t);
    for (const BatchCase& c : batch_cases) {
        SCOPED_TRACE(c.name);
        // A copy, because the cases are const and the -i pair is appended for this run alone.
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-i", write_file("case.sql", c.script)});
        const RunResult result = run(args);
        // Standard error is printed when the status differs, since it usually holds the message
        // that explains it.
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_EQ(result.out, c.out);
        // An empty expectation needs its own branch: find("") succeeds at position 0 of any
        // string, so the substring check would pass whatever was written.
        if (*c.err == '\0')
            EXPECT_EQ(result.err, "");
        else
            EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
        // Empties t for the next case. GO 3 inserts three rows and expects COUNT(*) to be 3, so
        // one row left by an earlier case would make it 4. The EXPECT macros don't leave the loop,
        // so this also runs after a case that failed.
        setup("DELETE FROM t\n");
    }
}

// An included file takes part in the script at the place of its :r line. Its own go ends the inner
// batch, and the last SELECT has no go and is still run at the end of the input.
TEST_F(ShellProgram, ReadsFilesNamedByColonR) {
    const std::string inner = write_file("inner.sql", "SELECT 'inner' AS s\ngo\n");
    // The go ahead of :r sends the first SELECT before the file is read, which gives three
    // separate results in the order before, inner, after.
    const RunResult result = run({"-Q", "SELECT 'before' AS s\ngo\n:r " + inner + "\nSELECT 'after' AS s"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "s\n------\nbefore\n(1 row affected)\ns\n-----\ninner\n(1 row affected)\n"
                          "s\n-----\nafter\n(1 row affected)\n");

    // A file that can't be read makes the final status 1 but doesn't end the script: the SELECT
    // after it must still show its column.
    const RunResult missing = run({"-Q", ":r /nonexistent/inner.sql\ngo\nSELECT 1 AS still"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("cannot read script '/nonexistent/inner.sql'"), std::string::npos) << missing.err;
    EXPECT_NE(missing.out.find("still"), std::string::npos) << missing.out;
}

// One script in four encodings must give the same UTF-8 output. UTF-8 is accepted with or without
// its mark, and both UTF-16 forms here carry one.
TEST_F(ShellProgram, ReadsScriptsInUtf8AndUtf16WithTheirByteOrderMarks) {
    const std::string text = "SELECT N'Grüße 日本' AS g\r\ngo\r\n";
    std::u16string wide;
    // Looping over a u"" literal also visits its terminating zero, which would otherwise end up as
    // an extra character in the script files.
    for (char16_t c : u"SELECT N'Grüße 日本' AS g\r\ngo\r\n")
        if (c != 0)
            wide += c;
    // Each string starts with the byte order mark U+FEFF in its own byte order.
    std::string little = "\xFF\xFE", big = "\xFE\xFF";
    for (char16_t c : wide) {
        // Low byte first for little-endian, high byte first for big-endian: 日 is U+65E5, written
        // as E5 65 and as 65 E5. The characters used here each fit one 16-bit unit, so there are
        // no surrogate pairs to consider.
        little += static_cast<char>(c & 0xFF);
        little += static_cast<char>(c >> 8);
        big += static_cast<char>(c >> 8);
        big += static_cast<char>(c & 0xFF);
    }
    const std::pair<const char*, std::string> scripts[] = {
        {"UTF-8", text}, {"UTF-8 with BOM", "\xEF\xBB\xBF" + text}, {"UTF-16 LE", little}, {"UTF-16 BE", big}};
    for (const auto& [name, bytes] : scripts) {
        SCOPED_TRACE(name);
        const RunResult result = run({"-i", write_file("script.sql", bytes)});
        EXPECT_EQ(result.status, 0) << result.err;
        // The ten dashes are five cells for Grüße, one for the blank and two for each of the wide
        // characters.
        EXPECT_EQ(result.out, "g\n----------\nGrüße 日本\n(1 row affected)\n");
    }

    // Dropping the last byte leaves half of the final line feed, an odd number of bytes. Input
    // that can't be read gives status 2, unlike the 1 of a failed statement.
    const RunResult cut = run({"-i", write_file("cut.sql", little.substr(0, little.size() - 1))});
    EXPECT_EQ(cut.status, 2);
    EXPECT_NE(cut.err.find("ends in the middle of a character"), std::string::npos) << cut.err;
    const RunResult directory = run({"-i", dir_.path()});
    EXPECT_EQ(directory.status, 2);
    EXPECT_NE(directory.err.find("is a directory"), std::string::npos) << directory.err;
}

// With -o the error message goes to the file as well, after the result that came before it, and
// standard output stays empty. This is where the relative order of rows and errors can be seen.
TEST_F(ShellProgram, WritesToTheFileOfDashO) {
    const std::string path = dir_.path() + "/out.txt";
    const RunResult result = run({"-o", path, "-Q", "SELECT 1 AS a\nSELECT * FROM nothere"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    std::ifstream file(path);
    // The extra parentheses around the first iterator keep this from being parsed as the
    // declaration of a function.
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(written, "a\n-\n1\n(1 row affected)\nMsg 208, Level 16, State 1, Line 2\nInvalid object name 'nothere'.\n");
}
