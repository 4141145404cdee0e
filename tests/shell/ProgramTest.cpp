// The built rowfeed program, run end to end against the embedded local server in a fresh
// data directory per test: what a user sees on standard output and standard error, and the
// exit status a script relies on.
#include "tests/shell/ShellProgramFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using shell_test::Interrupt;
using shell_test::run_shell;
using shell_test::RunResult;
using shell_test::ShellProgram;
using shell_test::TempDir;

namespace {

// Each test starts the program as a separate process, mostly through the fixture's run, which puts
// the test's own server and database first; tests that need another server, environment or default
// database call run_shell themselves. Tables made by setup come from an earlier process, so a
// later run reads what was stored on disk. Status 0 stands for success, 1 for a failed or
// cancelled batch, 2 for refused arguments or a refused connection, and -1 for a process ended by
// a signal. Where two processes must overlap, one runs in a thread and the test polls its output
// file for a marker word before it goes on.
const char* const all_types_script =
    "CREATE TABLE t (i int NULL, si smallint NULL, ti tinyint NULL, b bit NULL, f float NULL,\n"
    "  r real NULL, m money NULL, sm smallmoney NULL, dt datetime NULL, sdt smalldatetime NULL,\n"
    "  c char(5) NULL, vc varchar(20) NULL, bin binary(3) NULL, vb varbinary(3) NULL,\n"
    "  n numeric(10,3) NULL, d decimal(5,2) NULL, tx text NULL, im image NULL)\n"
    "go\n"
    "INSERT INTO t VALUES (-2147483648, -32768, 255, 1, 0.1, 1.5, 922337203685477.5807,\n"
    "  -214748.3648, '20240131 14:05:09.123', '20240131 14:05', 'abcde', 'O''Brien, \"x\"',\n"
    "  0x0102FF, 0x0A0B0C, 1234567.891, -0.5, 'hello text', 0xDEADBEEF)\n"
    "INSERT INTO t VALUES (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,\n"
    "  NULL, NULL, NULL, NULL, NULL, NULL, NULL)\n"
    "go\n";

}  // namespace

// Pins the table layout: a column is as wide as the longer of its header and its values, numbers
// stand right and text left. NULL under the five letters of three therefore gets one leading
// space.
TEST_F(ShellProgram, RunsAQueryAsATable) {
    const RunResult result = run({"-Q", "SELECT 1 AS one, 'two' AS two, NULL AS three"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "one two three\n--- --- -----\n  1 two  NULL\n(1 row affected)\n");
    EXPECT_EQ(result.err, "") << "no timing unless asked for";
    // The elapsed time belongs on standard error, so asking for it does not disturb piped results.
    // Just the label is matched, because the figure differs from run to run.
    const RunResult timed = run({"--timing", "-Q", "SELECT 1 AS one"});
    EXPECT_NE(timed.err.find("Elapsed: "), std::string::npos) << timed.err;
}

TEST_F(ShellProgram, WritesEveryColumnTypeAsCsvAndJson) {
    // The first row holds values at the edge of their types, such as the lowest int and the
    // highest money, and text with a quote, a comma and double quotes. The second row is NULL in
    // all 18 columns.
    setup(all_types_script);
    const RunResult csv = run({"--format", "csv", "-Q", "SELECT * FROM t"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    // Records end in CR LF. The vc value is quoted because it holds a comma and quotes, and its
    // inner quotes are doubled. The scale of the column decides the digits, so -0.5 in
    // decimal(5,2) reads -0.50, and a NULL is an empty field, which leaves 17 bare commas for the
    // second row.
    EXPECT_EQ(csv.out,
              "i,si,ti,b,f,r,m,sm,dt,sdt,c,vc,bin,vb,n,d,tx,im\r\n"
              "-2147483648,-32768,255,1,0.1,1.5,922337203685477.5807,-214748.3648,"
              "2024-01-31 14:05:09.123,2024-01-31 14:05:00.000,abcde,\"O'Brien, \"\"x\"\"\","
              "0x0102FF,0x0A0B0C,1234567.891,-0.50,hello text,0xDEADBEEF\r\n"
              ",,,,,,,,,,,,,,,,,\r\n");
    // In CSV the row count goes to standard error, unlike in a table, so that standard output
    // holds nothing but records.
    EXPECT_NE(csv.err.find("(2 rows affected)"), std::string::npos) << csv.err;

    const RunResult json = run({"--format", "json", "-Q", "SELECT * FROM t"});
    EXPECT_EQ(json.status, 0) << json.err;
    // Numbers stay unquoted with their full digits, a bit becomes true, and dates and binary
    // values become strings. The money value has 19 significant digits, more than a double can
    // carry, so a conversion through one would show up here.
    EXPECT_EQ(json.out,
              "[\n"
              "  {\"i\": -2147483648, \"si\": -32768, \"ti\": 255, \"b\": true, \"f\": 0.1, "
              "\"r\": 1.5, \"m\": 922337203685477.5807, \"sm\": -214748.3648, "
              "\"dt\": \"2024-01-31 14:05:09.123\", \"sdt\": \"2024-01-31 14:05:00.000\", "
              "\"c\": \"abcde\", \"vc\": \"O'Brien, \\\"x\\\"\", \"bin\": \"0x0102FF\", "
              "\"vb\": \"0x0A0B0C\", \"n\": 1234567.891, \"d\": -0.50, \"tx\": \"hello text\", "
              "\"im\": \"0xDEADBEEF\"},\n"
              "  {\"i\": null, \"si\": null, \"ti\": null, \"b\": null, \"f\": null, \"r\": null, "
              "\"m\": null, \"sm\": null, \"dt\": null, \"sdt\": null, \"c\": null, \"vc\": null, "
              "\"bin\": null, \"vb\": null, \"n\": null, \"d\": null, \"tx\": null, \"im\": null}\n"
              "]\n");
}

// The types beyond the classic ones: bigint and decimals as exact numbers, the newer date
// and time types with their precision, GUIDs as their canonical text.
TEST_F(ShellProgram, WritesTheNewerTypesExactly) {
    // The decimal uses all 38 digits its type allows, 28 before the point and 10 after, and the
    // dates are the first and last days of their ranges. The GUID is written in lower case on
    // purpose: the output is expected in upper case.
    setup("CREATE TABLE w (bi bigint NULL, wide decimal(38,10) NULL, d date NULL, t time NULL,"
          " d2 datetime2 NULL, dto datetimeoffset(3) NULL, g uniqueidentifier NULL)\n"
          "go\n"
          "INSERT INTO w VALUES (-9223372036854775807, 1234567890123456789012345678.0123456789,"
          " '0001-01-01', '23:59:59.999', '9999-12-31 23:59:59.999', '2024-01-31 14:05:09.123 -03:30',"
          " '6f9619ff-8b86-d011-b42d-00c04fc964ff')\n"
          "go\n");
    const RunResult csv = run({"--format", "csv", "-Q", "SELECT * FROM w"});
    EXPECT_EQ(csv.status, 0) << csv.err;
    // The datetimeoffset must keep its own offset of -03:30 with the local time unchanged, rather
    // than being converted to UTC.
    EXPECT_EQ(csv.out,
              "bi,wide,d,t,d2,dto,g\r\n"
              "-9223372036854775807,1234567890123456789012345678.0123456789,0001-01-01,23:59:59.999,"
              "9999-12-31 23:59:59.999,2024-01-31 14:05:09.123 -03:30,6F9619FF-8B86-D011-B42D-00C04FC964FF\r\n");
    const RunResult json = run({"--format", "json", "-Q", "SELECT bi, wide, g FROM w"});
    // The text is compared, not a parsed number, because many JSON readers would round both
    // numbers to a double and hide a lost digit.
    EXPECT_EQ(json.out,
              "[\n  {\"bi\": -9223372036854775807, \"wide\": 1234567890123456789012345678.0123456789, "
              "\"g\": \"6F9619FF-8B86-D011-B42D-00C04FC964FF\"}\n]\n");
}

// Headers are the server's names; JSON keys, which must not repeat, the fields' names.
TEST_F(ShellProgram, RepeatedColumnNamesKeepTheirHeadersAndGetUniqueKeys) {
    const RunResult table = run({"-Q", "SELECT 1 AS id, 2 AS id"});
    EXPECT_EQ(table.out, "id id\n-- --\n 1  2\n(1 row affected)\n");
    const RunResult json = run({"--format", "json", "-Q", "SELECT 1 AS id, 2 AS id"});
    // The second id becomes id_1. With a repeated key, a JSON reader would commonly keep just one
    // of the two values.
    EXPECT_EQ(json.out, "[\n  {\"id\": 1, \"id_1\": 2}\n]\n");
}

TEST_F(ShellProgram, ReportsTheRowsAnUpdateAffected) {
    setup("CREATE TABLE t (id int NOT NULL, v int NOT NULL)\n"
          "INSERT INTO t VALUES (1, 10)\nINSERT INTO t VALUES (2, 20)\nINSERT INTO t VALUES (3, 30)\n");
    // Two of the three rows have an id of 2 or more. A statement without a result set prints its
    // count alone, with no header or rule.
    const RunResult update = run({"-Q", "UPDATE t SET v = v + 1 WHERE id >= 2"});
    EXPECT_EQ(update.status, 0) << update.err;
    EXPECT_EQ(update.out, "(2 rows affected)\n");

    // Run once only: the values moved by one.
    const RunResult check = run({"--format", "csv", "-Q", "SELECT v FROM t ORDER BY id"});
    // Row 1 stays at 10, while 20 and 30 become 21 and 31. Had the batch been sent twice, the last
    // two would read 22 and 32.
    EXPECT_EQ(check.out, "v\r\n10\r\n21\r\n31\r\n");
}

// The batches share one session, so a temporary table lives from one to the next.
TEST_F(ShellProgram, RunsTheBatchesOfAScriptInOrderInOneSession) {
    // The separators are written as both go and GO, and the last batch has none after it, so the
    // end of the file has to end that batch too.
    const std::string script = write_file("script.sql",
                                          "CREATE TABLE #t (id int NOT NULL)\n"
                                          "go\n"
                                          "INSERT INTO #t VALUES (1)\n"
                                          "INSERT INTO #t VALUES (2)\n"
                                          "GO\n"
                                          "SELECT COUNT(*) AS n FROM #t\n"
                                          "go\n"
                                          "SELECT id FROM #t ORDER BY id DESC\n");
    const RunResult result = run({"-i", script});
    EXPECT_EQ(result.status, 0) << result.err;
    // Each INSERT reports its own count, so the second batch gives two lines, while CREATE TABLE
    // gives none. The count of 2 shows that both rows outlived the batch that inserted them.
    EXPECT_EQ(result.out,
              "(1 row affected)\n"
              "(1 row affected)\n"
              "n\n-\n2\n(1 row affected)\n"
              "id\n--\n 2\n 1\n(2 rows affected)\n");
}

TEST_F(ShellProgram, ReadsBatchesFromAPipeUntilExit) {
    // With neither -Q nor -i the batches come from standard input. The exit line must stop the
    // program before the third SELECT, and the exact comparison below also shows that no prompts
    // are printed when input is a pipe.
    const RunResult result = run({}, "SELECT 1 AS a\ngo\nSELECT 2 AS b\ngo\nexit\nSELECT 3 AS c\ngo\n");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "a\n-\n1\n(1 row affected)\nb\n-\n2\n(1 row affected)\n");
}

TEST_F(ShellProgram, ShowsAServerErrorWithItsNumberAndExitsWithOne) {
    // The text of -Q is split at go lines just as a script is, which lets one argument hold a
    // failing batch and a good one.
    const RunResult result = run({"-Q", "SELECT * FROM nothere\ngo\nSELECT 5 AS after_error"});
    // The failure decides the status even though the last batch succeeded, so a script can rely on
    // it without reading the messages.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Msg 208, Level 16, State 1, Line 1\nInvalid object name 'nothere'.\n"), std::string::npos) << result.err;
    // The batch after the failing one still ran.
    EXPECT_NE(result.out.find("after_error"), std::string::npos) << result.out;
}

TEST_F(ShellProgram, TimeOutFailsTheBatchAndTheSessionGoesOn) {
    // The limit of one second is far below the five seconds of the wait, so the first batch has to
    // end by time-out. The second batch is quick and must still deliver its row, while the status
    // keeps the failure.
    const RunResult result = run({"-t", "1", "-Q", "WAITFOR DELAY '00:00:05'\ngo\nSELECT 1 AS still_here"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("timed out"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("still_here"), std::string::npos) << result.out;
}

TEST_F(ShellProgram, CtrlCCancelsTheRunningBatchAndTheSessionGoesOn) {
    // The first batch prints started and fills a temporary table before the long wait begins. The
    // word tells the test when to interrupt, and the table later shows whether the session
    // survived.
    const std::vector<std::string> args{
        "-Q", "CREATE TABLE #kept (n int NOT NULL)\nINSERT INTO #kept VALUES (7)\nSELECT 'started' AS marker\n"
              "go\nWAITFOR DELAY '00:00:30'\ngo\nSELECT n AS still_here FROM #kept"};
    // SIGINT is sent 300 ms after started is seen, which leaves time for the 30-second wait to be
    // under way. An interrupt sent at once could hit the first batch instead.
    const RunResult once = run(args, {}, {}, {{"started", 300}});
    EXPECT_EQ(once.status, 1) << once.err;
    EXPECT_NE(once.err.find("cancelled\n"), std::string::npos) << once.err;
    // The temporary table of the first batch is still there: the same session.
    EXPECT_NE(once.out.find("still_here\n----------\n         7\n"), std::string::npos) << once.out;

    // The second one comes while the next batch runs.
    const std::vector<std::string> two_waits{
        "-Q", "SELECT 'started' AS marker\ngo\nWAITFOR DELAY '00:00:30'\ngo\nWAITFOR DELAY '00:00:30'\n"
              "go\nSELECT 1 AS still_here"};
    // Both interrupts look for the same word. The second is not considered until the first was
    // sent, and finds the word already there, so they go out about 300 and 600 ms after it
    // appeared, within the one second that makes the second one final.
    const RunResult twice = run(two_waits, {}, {}, {{"started", 300}, {"started", 300}});
    // run_shell gives -1 for a process that did not exit by itself, so this expects the signal to
    // end the program rather than an orderly exit with 1.
    EXPECT_EQ(twice.status, -1) << "a second Ctrl-C within a second ends the shell";
    EXPECT_EQ(twice.out.find("still_here"), std::string::npos) << twice.out;
}

TEST_F(ShellProgram, CtrlCStopsTheRowsOfALongResult) {
    // Ten rows are enough, because the query below joins the table with itself.
    setup("CREATE TABLE d (n int NOT NULL)\ngo\n"
          "INSERT INTO d VALUES (0)\nINSERT INTO d VALUES (1)\nINSERT INTO d VALUES (2)\n"
          "INSERT INTO d VALUES (3)\nINSERT INTO d VALUES (4)\nINSERT INTO d VALUES (5)\n"
          "INSERT INTO d VALUES (6)\nINSERT INTO d VALUES (7)\nINSERT INTO d VALUES (8)\n"
          "INSERT INTO d VALUES (9)\ngo\n");
    // Six copies of ten rows give 10^6 rows. The header holds the word million, so the interrupt
    // is sent 50 ms after the output starts, while rows are still being written.
    const RunResult result =
        run({"--format", "csv", "-Q",
             "SELECT a.n AS million FROM d a, d b, d c, d e, d f, d g\ngo\nSELECT 1 AS still_here"},
            {}, {}, {{"million", 50}});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("cancelled\n"), std::string::npos) << result.err;
    // The complete result would have a million row lines besides its header, so any smaller number
    // of line ends means that it was cut short.
    EXPECT_LT(std::count(result.out.begin(), result.out.end(), '\n'), 1000000) << "the rows stopped";
    EXPECT_NE(result.out.find("still_here"), std::string::npos) << "the next batch ran";
}

TEST_F(ShellProgram, RefusesUsageAndConnectionErrorsWithTwo) {
    // Pairs a command line with a piece of the message it must give; the status and the empty
    // standard output are the same for all of them.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The first three are refused for their arguments and the fourth for a script that cannot be
    // read. The last one reaches the server, which rejects the database name; as it passes its own
    // -d, the fixture adds none. Its message stands on the line of its number, unlike the error of
    // a batch, which also names a line.
    const Case cases[] = {
        {{"-X"}, "unknown option -X"},
        {{"--format", "xml"}, "--format takes table, csv or json"},
        {{"-Q", "SELECT 1", "-i", "script.sql"}, "-Q and -i cannot be used together"},
        {{"-i", "/nonexistent/script.sql"}, "cannot read script"},
        {{"-d", "bad name]", "-Q", "SELECT 1"}, "Msg 911, Level 16, State 1: "},
    };
    for (const Case& c : cases) {
        // Adds the expected message to a failure report, since the checks below read the same for
        // each case.
        SCOPED_TRACE(c.message);
        const RunResult result = run(c.args);
        EXPECT_EQ(result.status, 2);
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.out, "");
    }
    // Nothing listens on port 1 of the loopback interface.
    const RunResult unreachable =
        run_shell({"-S", "127.0.0.1:1", "-U", "sa", "-t", "5", "-Q", "SELECT 1"}, "", dir_.path(),
                  {"ROWFEED_PASSWORD=not-used"});
    EXPECT_EQ(unreachable.status, 2) << unreachable.err;
    // The password was handed over in the environment, and an error about the connection must not
    // repeat it.
    EXPECT_EQ(unreachable.err.find("not-used"), std::string::npos) << unreachable.err;
    // Worded as SQL Server's own client words it, without an operating-system text of no error.
    EXPECT_NE(unreachable.err.find("Unable to connect: SQL Server is unavailable or does not exist."),
              std::string::npos) << unreachable.err;
    EXPECT_EQ(unreachable.err.find("Adaptive Server"), std::string::npos) << unreachable.err;
    EXPECT_EQ(unreachable.err.find("Success"), std::string::npos) << unreachable.err;
}

// A server that goes away while a batch runs: the batch says the read failed, in SQL
// Server's words (or that the connection was lost, when it went before the batch was sent),
// and the next one that it cannot connect.
TEST_F(ShellProgram, SaysWhenTheServerWentAway) {
    // Held by pointer so that the test can end the server at a moment of its choosing instead of
    // at the end of the scope.
    auto server = std::make_unique<shell_test::ServerProcess>(ROWFEED_SERVER_PATH, dir_.path() + "/server",
                                                              "Right-Pass-1");
    const std::string address = server->address();
    const std::string marker = dir_.path() + "/first.out";
    // Written by the thread and read after join, so it needs no lock.
    RunResult result;
    // The shell has to run in the background, because the server must be stopped while the second
    // batch is still waiting.
    std::thread shell([&] {
        result = run_shell({"-S", address, "-U", "sa", "-d", "master", "-o", marker, "-Q",
                            "SELECT 'first' AS state\ngo\nWAITFOR DELAY '00:00:01'\ngo\nSELECT 2 AS never"},
                           "", dir_.path(), {"ROWFEED_PASSWORD=Right-Pass-1"});
    });
    // Waits up to 500 times 10 ms, about five seconds, for the first batch to reach the file. This
    // shows that the shell was connected before the server goes.
    for (int i = 0; i < 500; ++i) {
        // The file is opened anew on each pass, so the text read includes what the shell has
        // written since the last look.
        std::ifstream file(marker);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find("first") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The server's destructor returns after its process has ended, so the last batch finds nothing
    // to connect to. This must come before join, or the shell would finish all its batches
    // undisturbed.
    server.reset();
    shell.join();
    std::ifstream file(marker);
    const std::string written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The first connection had succeeded, so losing the server counts as a failed batch, with 1,
    // and not as a refused connection, with 2.
    EXPECT_EQ(result.status, 1);
    // Killed while the wait runs, or before it was sent.
    EXPECT_TRUE(written.find("Read from SQL Server failed.") != std::string::npos ||
                written.find("Connection to database lost.") != std::string::npos)
        << written;
    EXPECT_NE(written.find("Unable to connect: SQL Server is unavailable or does not exist."), std::string::npos)
        << written;
    EXPECT_EQ(written.find("unknown error"), std::string::npos) << written;
    // This is the column header of the last batch, so it would appear in the file if that batch
    // had found a server.
    EXPECT_EQ(written.find("never"), std::string::npos) << written;
}

// A server that checks logins: the password comes from the environment, and a wrong one is
// the server's refusal, a connection error.
TEST_F(ShellProgram, LogsInToAServerWithThePasswordFromTheEnvironment) {
    const shell_test::ServerProcess server(ROWFEED_SERVER_PATH, dir_.path() + "/server", "Right-Pass-1");
    // Both runs share these arguments, so the environment alone decides between success and
    // refusal.
    const std::vector<std::string> args{"-S", server.address(), "-U", "sa", "-d", "master",
                                        "--format", "csv", "-Q", "SELECT 3 AS n"};
    const RunResult right = run_shell(args, "", dir_.path(), {"ROWFEED_PASSWORD=Right-Pass-1"});
    EXPECT_EQ(right.status, 0) << right.err;
    EXPECT_EQ(right.out, "n\r\n3\r\n");

    const RunResult wrong = run_shell(args, "", dir_.path(), {"ROWFEED_PASSWORD=Wrong-Pass-2"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_NE(wrong.err.find("Msg 18456, Level 14, State 1: Login failed for user 'sa'."), std::string::npos) << wrong.err;
    // The refusal names the user but must not show the password that was tried.
    EXPECT_EQ(wrong.err.find("Wrong-Pass-2"), std::string::npos) << wrong.err;
}

TEST_F(ShellProgram, FillsParametersFromTheCommandLine) {
    setup("CREATE TABLE people (id int NOT NULL, name varchar(20) NOT NULL)\n"
          "INSERT INTO people VALUES (1, 'O''Brien')\nINSERT INTO people VALUES (2, 'Smith')\n");
    // The value holds a quote, which has to be escaped on its way into the statement. The query
    // names the parameter twice, once inside a string literal, where it must stay as it is.
    const RunResult found = run({"--format", "csv", "--param", "name=O'Brien", "-Q",
                                 "SELECT id, ':name' AS literal FROM people WHERE name = :name"});
    EXPECT_EQ(found.status, 0) << found.err;
    // Row 1 is found, so the quote arrived as data, and the literal still reads :name.
    EXPECT_EQ(found.out, "id,literal\r\n1,:name\r\n");

    // A value is given for name but the statement asks for id. That is found when the batch is
    // prepared, so it counts as a failed batch, with 1, not as a usage error.
    const RunResult missing = run({"--param", "name=x", "-Q", "SELECT id FROM people WHERE id = :id"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("No value for parameter ':id'"), std::string::npos) << missing.err;
}

TEST_F(ShellProgram, CreatesTheSampleDatabaseOnTheFirstRunOnly) {
    // The same query runs twice on one data directory, so the two runs differ only in whether the
    // sample is already there.
    const std::vector<std::string> query{"-d", "sample", "--format", "csv", "-Q",
                                         "SELECT COUNT(*) AS n FROM customers c JOIN orders o "
                                         "ON o.customer_id = c.customer_id"};
    const RunResult first = run(query);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.err.find("created sample database 'sample'"), std::string::npos) << first.err;
    // An order without a matching customer would drop out of the join and lower this count.
    EXPECT_EQ(first.out, "n\r\n300\r\n");

    const RunResult second = run(query);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.err.find("created sample database"), std::string::npos) << second.err;
    // An equal count shows that the second run neither rebuilt the sample with other rows nor
    // added to it.
    EXPECT_EQ(second.out, first.out);

    // The sample is the embedded default's database when none is named.
    const RunResult by_default =
        run_shell({"-S", server(), "--format", "csv", "-Q",
                   "SELECT COUNT(*) AS n FROM products WHERE description IS NOT NULL"},
                  "", dir_.path());
    // run would have added -d work, so this call goes through run_shell and leaves the database
    // open. The products table exists in the sample, so finding it shows which database was
    // chosen.
    EXPECT_EQ(by_default.status, 0) << by_default.err;
    EXPECT_EQ(by_default.out, "n\r\n36\r\n");
}

// The sample check of a shell that starts while another one holds a transaction on the
// sample reads without waiting for it.
TEST_F(ShellProgram, StartsWhileAnotherShellHoldsATransaction) {
    // The sample is created up front, so that neither of the two shells below has to build it
    // while the other is at work.
    ASSERT_EQ(run({"-d", "sample", "-Q", "SELECT 1 AS created"}).status, 0);
    const std::string marker = dir_.path() + "/first.out";
    RunResult first;
    // SET name = name leaves the data alone but still makes the transaction hold a lock on the
    // row. The transaction stays open across go because the batches share a session, and the
    // three-second wait keeps it open while the second shell starts.
    std::thread holder([&] {
        first = run({"-d", "sample", "-o", marker, "-Q",
                     "BEGIN TRANSACTION\nUPDATE customers SET name = name WHERE customer_id = 1\n"
                     "SELECT 'held' AS state\ngo\nWAITFOR DELAY '00:00:03'\nCOMMIT\n"});
    });
    // The word held is printed after the UPDATE, so once it is in the file the transaction has its
    // lock.
    for (int i = 0; i < 500; ++i) {
        std::ifstream file(marker);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (text.find("held") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const RunResult second = run({"-d", "sample", "-Q", "SELECT 2 AS second"});
    // The first result is filled in by the thread and may be read only after this.
    holder.join();
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(second.out, "second\n------\n     2\n(1 row affected)\n");
    EXPECT_EQ(first.status, 0) << first.err;
}

TEST_F(ShellProgram, TracesCommandsButNeverThePassword) {
    const RunResult result = run({"--trace", "-U", "ann", "-P", "Secret-Word-1", "-Q", "SELECT 7 AS x"});
    EXPECT_EQ(result.status, 0) << result.err;
    // The quote is left open in the searched text, as the traced command may go on after x, for
    // instance with a line end.
    EXPECT_NE(result.err.find("dbcmd:'SELECT 7 AS x"), std::string::npos) << result.err;
    // A password given with -P can be seen in the process list, and the program is expected to
    // warn about that.
    EXPECT_NE(result.err.find("visible to other users"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("Secret-Word-1"), std::string::npos) << result.err;
    EXPECT_EQ(result.out.find("Secret-Word-1"), std::string::npos);
}

TEST_F(ShellProgram, EditsLinesAtATerminalAndKeepsAPrivateHistory) {
    // The statement is typed over two lines to bring up the prompt for a continued line, which is
    // checked next.
    const RunResult result = shell_test::run_in_terminal(
        {"-S", server(), "-d", "work"}, "SELECT 41 + 1\nAS answer\ngo\nquit\n", dir_.path());
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("2> AS answer"), std::string::npos) << result.out;
    // The header answer is six letters wide, so 42 is preceded by four spaces. This also tells the
    // result from the typed text, which does not contain 42.
    EXPECT_NE(result.out.find("    42"), std::string::npos) << result.out;
    struct stat info {};
    // The history is looked for in the test's directory because run_in_terminal sets HOME to it.
    // Without the file the mode below would mean nothing, so a failure ends the test here.
    ASSERT_EQ(::stat((dir_.path() + "/.rowfeed_history").c_str(), &info), 0);
    // The mask removes the file type and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// At a terminal of 6 lines, a result taller than it goes through ROWFEED_PAGER; one that
// fits does not.
TEST_F(ShellProgram, PagesResultsTallerThanTheTerminal) {
    // Five rows with header, rule and count make eight lines, more than the six of the terminal,
    // while the one-row result makes four. The pager is a sed that marks each line it gets, which
    // shows what went through it.
    const RunResult result = shell_test::run_in_terminal(
        {"-S", server(), "-d", "work"},
        "SELECT 1 AS n UNION ALL SELECT 2 UNION ALL SELECT 3 UNION ALL SELECT 4 UNION ALL SELECT 5\n"
        "go\nSELECT 'short' AS s\ngo\nquit\n",
        dir_.path(), {"LINES=6", "ROWFEED_PAGER=sed s/^/paged:/"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_NE(result.out.find("paged:5"), std::string::npos) << result.out;
    // The count line is paged together with its rows instead of being printed after the pager has
    // ended.
    EXPECT_NE(result.out.find("paged:(5 rows affected)"), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("paged:short"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("short"), std::string::npos) << result.out;
}

// Typed in a UTF-8 terminal, text outside ASCII reaches the server whole and is stored so.
TEST_F(ShellProgram, KeepsTextTypedAtAUtf8Terminal) {
    setup("CREATE TABLE notes (n nvarchar(40) NULL)\n");
    // run_in_terminal sets a UTF-8 locale, and the N prefix keeps the literal Unicode on the
    // server. The letters outside ASCII take two or three bytes each, so an editor working byte by
    // byte could break them.
    const RunResult typed = shell_test::run_in_terminal(
        {"-S", server(), "-d", "work"}, "INSERT INTO notes VALUES (N'Grüße 日本')\ngo\nquit\n", dir_.path());
    EXPECT_EQ(typed.status, 0) << typed.out;
    // Another process reads the row back through a pipe, so the check rests on what was stored and
    // not on the terminal's echo.
    const RunResult stored = run({"--format", "csv", "-Q", "SELECT n FROM notes"});
    EXPECT_EQ(stored.out, "n\r\nGrüße 日本\r\n");
}

TEST_F(ShellProgram, HelpExitsWithZero) {
    // Neither a server nor a database is named, as help must work without them. It was asked for,
    // so it belongs on standard output.
    const RunResult result = run_shell({"--help"}, "", dir_.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("usage: rowfeed"), std::string::npos);
}
