// libntwdblib.so loaded with dlopen, as the loader does, and driven through its exports
// against the local server over FreeTDS: the embedded "local:DIR" server for the queries, a
// server of the test's own with a known login for the refused password and trusted logins.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <barrier>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <random>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "client/DBLib.h"
#include "server/PeerUser.h"
#include "server/Server.h"
#include "server/protocol/Login7.h"

using namespace mvSQLdb;

namespace {

// The 54 entry points resolved from the library under test.
struct Api {
// Turns each entry of the list into a typed pointer that starts null. The same list drives the
// lookup in api(), so a function added there is both declared and resolved.
#define ROWFEED_MEMBER(Name, Result, Params) T##Name* Name = nullptr;
    MVSQLDB_ENTRY_POINTS(ROWFEED_MEMBER)
#undef ROWFEED_MEMBER
};

// The first call opens the library and later calls return the same handle, or the same null if
// opening failed. It is not closed, so the pointers taken from it stay valid until the process
// ends.
void* library_handle() {
    static void* handle = dlopen(ROWFEED_DBLIB_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

// Fills the table once, on first use; C++ makes that initialization thread-safe, which the tests
// that call from several threads rely on.
const Api& api() {
    static const Api resolved = [] {
        Api a;
        void* handle = library_handle();
        // Without a library the pointers stay null. DblibWire's suite setup checks the handle
        // first, so that a failed load shows dlerror's text and not a crash.
        if (!handle)
            return a;
// The member's name is also the exported symbol's name, turned into a string; the cast restores
// the function type that dlsym cannot express.
#define ROWFEED_RESOLVE(Name, Result, Params) \
    a.Name = reinterpret_cast<T##Name*>(dlsym(handle, #Name));
        MVSQLDB_ENTRY_POINTS(ROWFEED_RESOLVE)
#undef ROWFEED_RESOLVE
        return a;
    }();
    return resolved;
}

// What the handlers saw, in order.
struct Seen {
    std::vector<int> messages;   // numbers of server messages of severity above 0
    std::vector<int> errors;     // client error numbers
    std::string last_error_text;
    int last_message_line = -1;
};
// The link between handlers and tests: a handler receives no pointer of the caller's own, so it
// has to write to a global. Fixtures replace it with an empty record, so that a test judges its
// own reports.
Seen seen;

int record_message(DBPROCESS*, DBINT number, int, int severity, const char*, const char*,
                   const char*, DBUSMALLINT line) {
    // Severity 0 is left out so that purely informational messages do not count; the tests can
    // then require an empty list after a success.
    if (severity > 0)
        seen.messages.push_back(number);
    seen.last_message_line = line;
    return 0;
}

// Keeps the library's own error number, the third argument, and not the operating system's, which
// follows it.
int record_error(DBPROCESS*, int, int error, int, const char* text, const char*) {
    seen.errors.push_back(error);
    // A null text becomes an empty string, because building a std::string from a null pointer is
    // undefined.
    seen.last_error_text = text ? text : "";
    // Tells the library to give up the failed call and return, so the test can inspect the result.
    return INT_CANCEL;
}

// Does nothing but have an address of its own, so that the handler test can tell which function
// comes back.
int other_message(DBPROCESS*, DBINT, int, int, const char*, const char*, const char*,
                  DBUSMALLINT) {
    return 0;
}

int other_error(DBPROCESS*, int, int, int, const char*, const char*) { return INT_CANCEL; }

// Tests in this suite share one data directory and one initialized library, while each has its own
// login record and connection. Tables therefore outlive the test that made them, which is why
// tests drop what they create.
class DblibWire : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(library_handle(), nullptr) << dlerror();
        char pattern[] = "/tmp/rowfeed-dblib-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        data_dir = pattern;
        // Installed before dbinit so that a failure during initialization is recorded as well.
        api().dberrhandle(record_error);
        api().dbmsghandle(record_message);
        ASSERT_NE(api().dbinit(), nullptr);
        // Seconds a query may take. This is a library-wide setting, so a test that lowers it has
        // to put 20 back.
        api().dbsettime(20);
        api().dbsetlogintime(10);
    }

    static void TearDownTestSuite() {
        // Ends the library's connections before the files beneath them are removed.
        api().dbexit();
        // The embedded server may still be closing a session's files as they go.
        std::error_code ignored;
        std::filesystem::remove_all(data_dir, ignored);
    }

    void SetUp() override {
        seen = Seen{};
        login = api().dblogin();
        ASSERT_NE(login, nullptr);
        api().dbsetlname(login, "test_dblib", DBSETAPP);
        // The name and password belong to no configured login; opening still succeeds, which shows
        // that "local:" does not depend on them.
        api().dbsetlname(login, "ignored", DBSETUSER);
        api().dbsetlname(login, "ignored too", DBSETPWD);
        api().dbsetlname(login, "", DBSETVERSION);
        // Later tests reach the server already running for this directory, since openings of the
        // same directory share one.
        process = api().dbopen(login, ("local:" + data_dir).c_str());
        ASSERT_NE(process, nullptr) << seen.last_error_text;
        // A first query here separates a server that accepts logins but cannot answer from a fault
        // in the test itself.
        ASSERT_TRUE(server_runs_queries()) << "the local server does not answer SELECT 1: " << seen.last_error_text;
    }

    bool server_runs_queries() {
        if (api().dbcmd(process, "SELECT 1") != SUCCEED || api().dbsqlexec(process) != SUCCEED)
            return false;
        // Throws away the unread answer; otherwise the next batch on this connection would find
        // results still pending.
        api().dbcancel(process);
        return true;
    }

    void TearDown() override {
        // Null when the setup failed or when a test that reopens the connection could not do so.
        if (process)
            api().dbclose(process);
        api().dbfreelogin(login);
    }

    // Runs a batch and reads all its results and rows.
    void run(const std::string& sql) {
        // A failed ASSERT in this helper leaves the helper and not the calling test, which goes on
        // with its next line.
        ASSERT_EQ(api().dbcmd(process, sql.c_str()), SUCCEED);
        ASSERT_EQ(api().dbsqlexec(process), SUCCEED) << sql;
        RETCODE result;
        // The rows of one result have to be read to their end before the next result is asked for.
        // The loop also stops on FAIL, which the check below tells apart from the normal end.
        while ((result = api().dbresults(process)) == SUCCEED)
            while (api().dbnextrow(process) != NO_MORE_ROWS) {
            }
        ASSERT_EQ(result, NO_MORE_RESULTS) << sql;
    }

    // Sends a query and moves to its first result with rows.
    void query(const std::string& sql) {
        // Leaves the rows unread: the caller has to read them all or call dbcanquery before it
        // sends another batch.
        ASSERT_EQ(api().dbcmd(process, sql.c_str()), SUCCEED);
        ASSERT_EQ(api().dbsqlexec(process), SUCCEED) << sql;
        ASSERT_EQ(api().dbresults(process), SUCCEED) << sql;
    }

    // Builds the string from pointer and length, as the data carries no terminating zero. A null
    // pointer is SQL NULL and becomes "<null>", which keeps it apart from an empty string.
    std::string text_of(int column) {
        const BYTE* data = api().dbdata(process, column);
        return data ? std::string(reinterpret_cast<const char*>(data),
                                  static_cast<std::size_t>(api().dbdatlen(process, column)))
                    : std::string("<null>");
    }

    // Asks, bounded, until the server's answer is there: the provider offers no socket to
    // wait on, only the question.
    bool data_ready_within(std::chrono::milliseconds limit) {
        // The steady clock keeps the limit right even if the system time is changed during the
        // wait.
        const auto give_up = std::chrono::steady_clock::now() + limit;
        while (!api().dbdataready(process)) {
            if (std::chrono::steady_clock::now() > give_up)
                return false;
            // A pause of one millisecond between questions keeps the loop from taking a whole
            // processor.
            usleep(1000);
        }
        return true;
    }

    DBINT text_size() {
        query("SELECT @@TEXTSIZE");
        // Stays -1 when the first result is not a single column with a row, so a stray result in
        // front of the query shows up as a wrong size.
        DBINT size = -1;
        if (api().dbnumcols(process) == 1 && api().dbnextrow(process) == REG_ROW)
            api().dbconvert(nullptr, api().dbcoltype(process, 1), api().dbdata(process, 1),
                            api().dbdatlen(process, 1), SQLINT4, reinterpret_cast<BYTE*>(&size),
                            0);
        api().dbcanquery(process);
        return size;
    }

    static inline std::string data_dir;
    LOGINREC* login = nullptr;
    DBPROCESS* process = nullptr;
};

TEST_F(DblibWire, LogsInAndRunsAQuery) {
    query("SELECT 42 AS answer, 'abc' AS letters");
    ASSERT_EQ(api().dbnumcols(process), 2);
    EXPECT_STREQ(api().dbcolname(process, 1), "answer");
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    DBINT answer = 0;
    // The return value is the number of bytes written, 4 for an int; a failed conversion would
    // give another value and stop the test before answer is used.
    ASSERT_EQ(api().dbconvert(nullptr, api().dbcoltype(process, 1), api().dbdata(process, 1),
                              api().dbdatlen(process, 1), SQLINT4,
                              reinterpret_cast<BYTE*>(&answer), 0),
              4);
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(text_of(2), "abc");
    EXPECT_EQ(api().dbnextrow(process), NO_MORE_ROWS);
    // Asked after the last row on purpose: the end of the rows and the end of the batch are
    // separate answers.
    EXPECT_EQ(api().dbresults(process), NO_MORE_RESULTS);
    EXPECT_FALSE(api().dbdead(process));
    EXPECT_EQ(api().dbuse(process, "master"), SUCCEED);
    EXPECT_EQ(api().dbuse(process, ""), SUCCEED);  // stays where the login put it
}

// Asked to, the embedded server requires TLS, so the session is encrypted whatever FreeTDS's
// own setting says; its key is made private in the data directory.
TEST_F(DblibWire, EmbeddedServerEncryptsWhenTheSettingAsks) {
    // A directory of its own gets a server of its own. The one in data_dir is already running and
    // would not take up a setting made now.
    const std::string dir = data_dir + "/encrypted";
    ::setenv("ROWFEED_ENCRYPTION", "require", 1);
    // The setting has to be in the environment while dbopen starts the server; it is removed right
    // afterwards so that servers started by later tests do not see it.
    DBPROCESS* encrypted = api().dbopen(login, ("local:" + dir).c_str());
    ::unsetenv("ROWFEED_ENCRYPTION");
    ASSERT_NE(encrypted, nullptr) << seen.last_error_text;
    ASSERT_EQ(api().dbcmd(encrypted, "SELECT 'through TLS'"), SUCCEED);
    ASSERT_EQ(api().dbsqlexec(encrypted), SUCCEED);
    ASSERT_EQ(api().dbresults(encrypted), SUCCEED);
    ASSERT_EQ(api().dbnextrow(encrypted), REG_ROW);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(api().dbdata(encrypted, 1)),
                          static_cast<std::size_t>(api().dbdatlen(encrypted, 1))),
              "through TLS");
    api().dbclose(encrypted);
    struct stat st{};
    ASSERT_EQ(::stat((dir + "/tls-key.pem").c_str(), &st), 0);
    // The mask leaves the permission bits: reading and writing for the owner and nothing for group
    // or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DblibWire, NonAsciiTextRoundTrips) {
    const std::string text = "Grüße, Ελλάδα, 日本";
    query("SELECT '" + text + "'");
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    // The comparison is byte by byte, so dbdatlen must give the bytes of the client's encoding and
    // not the number of characters.
    EXPECT_EQ(text_of(1), text);
}

// One column of the test table and what must be reported about it. The position in the list is
// also the column's name and number: entry 0 is c0 and is column 1 for the library.
struct ColumnCase {
    const char* declaration;
    int type;
    std::int32_t user_type;    // -1: not checked
    std::int32_t max_length;   // -1: not checked
    bool var_length;
    bool nullable;
};

// Columns say NULL where they allow it: for DB-Library's sessions a column without it is NOT
// NULL, as SQL Server has it.
const ColumnCase column_cases[] = {
    {"int NOT NULL", SQLINT4, -1, 4, false, false},
    {"int NULL", SQLINT4, -1, 4, false, true},
    {"smallint NULL", SQLINT2, -1, 2, false, true},
    {"tinyint NULL", SQLINT1, -1, 1, false, true},
    {"bit NULL", SQLBIT, -1, 1, false, true},
    {"float NULL", SQLFLT8, -1, 8, false, true},
    {"real NULL", SQLFLT4, -1, 4, false, true},
    {"money NULL", SQLMONEY, -1, 8, false, true},
    {"smallmoney NULL", SQLMONEY4, -1, 4, false, true},
    {"datetime NOT NULL", SQLDATETIME, -1, 8, false, false},
    {"smalldatetime NULL", SQLDATETIM4, -1, 4, false, true},
    {"char(10) NOT NULL", SQLCHAR, 1, -1, false, false},
    {"varchar(20) NULL", SQLCHAR, 2, -1, true, true},
    {"binary(4) NULL", SQLBINARY, 3, 4, false, true},
    {"varbinary(8) NULL", SQLBINARY, 4, 8, true, true},
    {"text NULL", SQLTEXT, -1, -1, false, true},
    {"image NULL", SQLIMAGE, -1, -1, false, true},
    {"decimal(10,2) NULL", SQLDECIMAL, -1, 19, false, true},
    {"numeric(18,4) NULL", SQLNUMERIC, -1, 19, false, true},
};

TEST_F(DblibWire, ColumnInfoDescribesEachType) {
    std::string create = "CREATE TABLE described (";
    // Builds one statement from the whole list: "c0 int NOT NULL, c1 int NULL" and so on, so a new
    // entry needs no other change.
    for (std::size_t i = 0; i < std::size(column_cases); ++i)
        create += (i ? ", c" : "c") + std::to_string(i) + " " + column_cases[i].declaration;
    run(create + ")");
    query("SELECT * FROM described");
    ASSERT_EQ(api().dbnumcols(process), static_cast<int>(std::size(column_cases)));
    for (std::size_t i = 0; i < std::size(column_cases); ++i) {
        const auto& c = column_cases[i];
        SCOPED_TRACE(c.declaration);
        DBCOL info{};
        // The caller states the size of its structure before the call, and the library checks it;
        // the end of this test shows a wrong size being refused.
        info.SizeOfStruct = sizeof info;
        ASSERT_EQ(api().dbcolinfo(process, CI_REGULAR, static_cast<DBINT>(i + 1), 0, &info),
                  SUCCEED);
        EXPECT_EQ(std::string(info.Name), "c" + std::to_string(i));
        EXPECT_EQ(info.Type, c.type);
        // The column's type can be asked in two ways, and both must give the same base token, also
        // for nullable columns.
        EXPECT_EQ(api().dbcoltype(process, static_cast<int>(i + 1)), c.type);
        if (c.user_type >= 0) {
            EXPECT_EQ(info.UserType, c.user_type);
        }
        if (c.max_length >= 0) {
            EXPECT_EQ(info.MaxLength, c.max_length);
        }
        // The library's flags are integers, so they are turned into true or false before the
        // comparison.
        EXPECT_EQ(info.VarLength != 0, c.var_length);
        EXPECT_EQ(info.Null != 0, c.nullable);
    }
    DBCOL wrong_size{};
    wrong_size.SizeOfStruct = 120;
    EXPECT_EQ(api().dbcolinfo(process, CI_REGULAR, 1, 0, &wrong_size), FAIL);
    // The rows were never fetched, and the table cannot be dropped on this connection until the
    // query is ended.
    api().dbcanquery(process);
    run("DROP TABLE described");
}

TEST_F(DblibWire, NumericValueComesInTheNineteenByteForm) {
    query("SELECT CAST(-1234.56 AS decimal(10,2))");
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    // The size of the whole form: precision, scale, sign and 16 bytes of magnitude.
    ASSERT_EQ(api().dbdatlen(process, 1), 19);
    const BYTE* value = api().dbdata(process, 1);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value[2], 0);  // negative
    double as_double = 0;
    // The source length passed is 8 although the form has 19 bytes, and the value still has to
    // convert in full: for a decimal the type settles the size.
    EXPECT_EQ(api().dbconvert(nullptr, SQLDECIMAL, value, 8, SQLFLT8,
                              reinterpret_cast<BYTE*>(&as_double), 8),
              8);
    EXPECT_DOUBLE_EQ(as_double, -1234.56);
    api().dbcanquery(process);

    // A double written back into the slot keeps the column's precision and scale.
    BYTE slot[19];
    // A copy serves as the destination below, because its first two bytes are input as well: they
    // tell the conversion which precision and scale to use.
    std::memcpy(slot, value, sizeof slot);
    const double written = 98.75;
    EXPECT_EQ(api().dbconvert(nullptr, SQLFLT8, reinterpret_cast<const BYTE*>(&written), 8,
                              SQLDECIMAL, slot, 8),
              19);
    // Still the 10 and 2 of decimal(10,2), so 98.75 was stored as 9875 hundredths.
    EXPECT_EQ(slot[0], 10);
    EXPECT_EQ(slot[1], 2);
    EXPECT_EQ(slot[2], 1);  // positive
    EXPECT_EQ(api().dbconvert(nullptr, SQLDECIMAL, slot, 8, SQLFLT8,
                              reinterpret_cast<BYTE*>(&as_double), 8),
              8);
    EXPECT_DOUBLE_EQ(as_double, 98.75);
}

// Each result's columns are handed out in their own forms: those of the result before,
// decided once for it, must not carry over to the next.
TEST_F(DblibWire, EachResultOfABatchHandsOutItsOwnColumnForms) {
    // The two statements return the same kinds of columns in opposite order, so a form remembered
    // by column number from the first result would be wrong for both columns of the second.
    ASSERT_EQ(api().dbcmd(process, "SELECT CAST(1.5 AS decimal(10,2)) AS n, 7 AS i "
                                   "SELECT 3 AS i, CAST(2.25 AS decimal(10,2)) AS n"),
              SUCCEED);
    ASSERT_EQ(api().dbsqlexec(process), SUCCEED);
    const struct {
        int numeric_column, int_column;
        double number;
        DBINT integer;
    } results[] = {{1, 2, 1.5, 7}, {2, 1, 2.25, 3}};
    for (const auto& r : results) {
        SCOPED_TRACE(r.numeric_column);
        ASSERT_EQ(api().dbresults(process), SUCCEED);
        ASSERT_EQ(api().dbnextrow(process), REG_ROW);
        // The length shows which form was used: 19 bytes for a converted decimal and 4 for a plain
        // int. Carried-over forms would swap them.
        EXPECT_EQ(api().dbdatlen(process, r.numeric_column), 19);
        EXPECT_EQ(api().dbdatlen(process, r.int_column), 4);
        DBINT integer = 0;
        // Copied rather than read through a cast pointer, since the row's data need not be aligned
        // for an int.
        std::memcpy(&integer, api().dbdata(process, r.int_column), sizeof integer);
        EXPECT_EQ(integer, r.integer);
        double number = 0;
        EXPECT_EQ(api().dbconvert(nullptr, SQLDECIMAL, api().dbdata(process, r.numeric_column), 19, SQLFLT8,
                                  reinterpret_cast<BYTE*>(&number), 8),
                  8);
        EXPECT_DOUBLE_EQ(number, r.number);
        // Reading past the single row completes this result, so that the next dbresults moves on
        // to the second statement.
        EXPECT_EQ(api().dbnextrow(process), NO_MORE_ROWS);
    }
    EXPECT_EQ(api().dbresults(process), NO_MORE_RESULTS);
}

TEST_F(DblibWire, DateCrackGivesMonthsFromOne) {
    query("SELECT CAST('20240131 14:05:09.123' AS datetime), CAST('20241201' AS datetime)");
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    DBDATEREC parts{};
    ASSERT_EQ(api().dbdatecrack(process, &parts,
                                reinterpret_cast<const DBDATETIME*>(api().dbdata(process, 1))),
              SUCCEED);
    EXPECT_EQ(parts.Year, 2024);
    EXPECT_EQ(parts.Month, 1);
    EXPECT_EQ(parts.Day, 31);
    EXPECT_EQ(parts.Hour, 14);
    EXPECT_EQ(parts.Minute, 5);
    EXPECT_EQ(parts.Second, 9);
    // A datetime holds steps of 1/300 second: .123 is stored as 37 steps, or 123.33 ms, and comes
    // back as 123.
    EXPECT_EQ(parts.Millisecond, 123);
    ASSERT_EQ(api().dbdatecrack(process, &parts,
                                reinterpret_cast<const DBDATETIME*>(api().dbdata(process, 2))),
              SUCCEED);
    // December shows the upper end: months counted from zero would give 11 here and 0 for January
    // above.
    EXPECT_EQ(parts.Month, 12);
    api().dbcanquery(process);
}

TEST_F(DblibWire, ServerErrorReachesTheMessageHandler) {
    ASSERT_EQ(api().dbcmd(process, "SELECT * FROM no_such_table"), SUCCEED);
    // The result is left unchecked because the error may surface here or in dbresults; what
    // matters is the message that the handler has received by the time the loop ends.
    api().dbsqlexec(process);
    while (api().dbresults(process) == SUCCEED) {
    }
    ASSERT_FALSE(seen.messages.empty());
    // 208 is SQL Server's number for an invalid object name.
    EXPECT_EQ(seen.messages.back(), 208);
}

TEST_F(DblibWire, OptionsTravelWithTheNextBatch) {
    // The value would be placed in a SQL statement, so anything but a number is refused at once
    // and nothing is queued.
    EXPECT_EQ(api().dbsetopt(process, DBTEXTSIZE, "1; DROP TABLE x"), FAIL);
    EXPECT_EQ(api().dbsetopt(process, 99, "ON"), FAIL);
    // A new process's option batch: the options alone make up the batch sent.
    ASSERT_EQ(api().dbsetopt(process, DBANSItoOEM, "ON"), SUCCEED);
    ASSERT_EQ(api().dbsetopt(process, DBTEXTSIZE, "1234"), SUCCEED);
    ASSERT_EQ(api().dbsetopt(process, DBTEXTLIMIT, "2147483647"), SUCCEED);
    // No dbcmd comes before this: the queued options alone are enough to send a batch, and it must
    // end like any other.
    ASSERT_EQ(api().dbsqlexec(process), SUCCEED);
    RETCODE result;
    while ((result = api().dbresults(process)) == SUCCEED)
        while (api().dbnextrow(process) != NO_MORE_ROWS) {
        }
    EXPECT_EQ(result, NO_MORE_RESULTS);
    EXPECT_TRUE(seen.messages.empty());

    EXPECT_EQ(text_size(), 1234);
    // In front of a caller's batch they go ahead on their own: the caller's first result is
    // its own statement.
    ASSERT_EQ(api().dbsetopt(process, DBTEXTSIZE, "4321"), SUCCEED);
    // text_size reads the first result it meets. If the option's own result came ahead of the
    // query's, there would be no column to read and the answer would be -1.
    EXPECT_EQ(text_size(), 4321);
}

TEST_F(DblibWire, EachStatementOfABatchHasItsResult) {
    run("CREATE TABLE counted (id int NULL)");
    // Four statements in one batch: two inserts, one that fails and one that returns rows. The
    // calls below take their outcomes in that order.
    ASSERT_EQ(api().dbcmd(process, "INSERT INTO counted VALUES (1) INSERT INTO counted VALUES (2) "
                                   "SELECT * FROM no_such_table SELECT id FROM counted"),
              SUCCEED);
    ASSERT_EQ(api().dbsqlexec(process), SUCCEED);
    ASSERT_EQ(api().dbresults(process), SUCCEED);
    EXPECT_EQ(api().dbcount(process), 1);
    // FAIL is the answer for a statement that returns no rows and not a fault; for the SELECT
    // further down it is SUCCEED.
    EXPECT_EQ(api().dbcmdrow(process), FAIL);
    ASSERT_EQ(api().dbresults(process), SUCCEED);
    EXPECT_EQ(api().dbcount(process), 1);
    // The failing statement takes its own turn as FAIL. The batch is not over, and the next call
    // reaches the SELECT.
    EXPECT_EQ(api().dbresults(process), FAIL);
    ASSERT_EQ(api().dbresults(process), SUCCEED);
    EXPECT_EQ(api().dbcmdrow(process), SUCCEED);
    int rows = 0;
    while (api().dbnextrow(process) != NO_MORE_ROWS)
        ++rows;
    // Both inserts took effect, although a statement between them and this SELECT failed.
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(api().dbresults(process), NO_MORE_RESULTS);
    run("DROP TABLE counted");
}

TEST_F(DblibWire, NullTextHasNoTextPointer) {
    run("CREATE TABLE maybe_text (body text NULL)");
    run("INSERT INTO maybe_text VALUES (NULL)");
    query("SELECT body FROM maybe_text");
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    EXPECT_EQ(api().dbtxptr(process, 1), nullptr);
    // A NULL has length 0, as an empty text would, so the missing text pointer is what
    // distinguishes it here.
    EXPECT_EQ(api().dbdatlen(process, 1), 0);
    api().dbcanquery(process);
    run("DROP TABLE maybe_text");
}

TEST_F(DblibWire, DataReadyAfterSend) {
    ASSERT_EQ(api().dbcmd(process, "SELECT 7"), SUCCEED);
    // Sends without waiting for the answer. dbsqlok later completes the step, the two together
    // doing what dbsqlexec does in one call.
    ASSERT_EQ(api().dbsqlsend(process), SUCCEED);
    ASSERT_TRUE(data_ready_within(std::chrono::seconds(10)));
    ASSERT_EQ(api().dbsqlok(process), SUCCEED);
    ASSERT_EQ(api().dbresults(process), SUCCEED);
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    // Must still say yes once the answer is being read, or a caller that polls before each step
    // would wait for data it already has.
    EXPECT_TRUE(api().dbdataready(process));
    api().dbcanquery(process);
}

TEST_F(DblibWire, ProcedureCallWithParametersFreedBeforeSending) {
    run("CREATE PROCEDURE #echo @Id INTEGER, @Name VARCHAR(255), @Missing INTEGER AS "
        "SELECT @Id + 1, @Name, @Missing");
    ASSERT_EQ(api().dbrpcinit(process, "#echo", 1), SUCCEED);
    {
        // The buffers live in a block of their own, so by the time the call is sent they have been
        // overwritten and then freed. The provider has to have copied the values in dbrpcparam.
        std::vector<BYTE> id(4);
        const DBINT value = 41;
        std::memcpy(id.data(), &value, 4);
        // A fixed-length type needs no length, so both are -1; the value takes the four bytes of
        // an int.
        ASSERT_EQ(api().dbrpcparam(process, "@Id", 0, SQLINT4, -1, -1, id.data()), SUCCEED);
        std::vector<BYTE> name{'R', 'o', 'w', 0};
        // The length of 3 leaves out the trailing zero in the buffer, so the procedure receives
        // "Row".
        ASSERT_EQ(api().dbrpcparam(process, "@Name", 0, SQLCHAR, -1, 3, name.data()), SUCCEED);
        // A length of 0 with a null pointer passes NULL.
        ASSERT_EQ(api().dbrpcparam(process, "@Missing", 0, SQLINT4, -1, 0, nullptr), SUCCEED);
        std::fill(id.begin(), id.end(), 0xEE);  // the caller reuses its buffers at once
        std::fill(name.begin(), name.end(), 'X');
    }
    ASSERT_EQ(api().dbrpcsend(process), SUCCEED);
    ASSERT_TRUE(data_ready_within(std::chrono::seconds(10)));
    ASSERT_EQ(api().dbsqlok(process), SUCCEED);
    ASSERT_EQ(api().dbresults(process), SUCCEED);
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    DBINT id = 0;
    api().dbconvert(nullptr, api().dbcoltype(process, 1), api().dbdata(process, 1),
                    api().dbdatlen(process, 1), SQLINT4, reinterpret_cast<BYTE*>(&id), 0);
    // 41 + 1: the value from before the buffer was filled with 0xEE.
    EXPECT_EQ(id, 42);
    EXPECT_EQ(text_of(2), "Row");
    // The NULL that went in as a parameter comes back as a null data pointer.
    EXPECT_EQ(api().dbdata(process, 3), nullptr);
    api().dbcancel(process);
    run("DROP PROCEDURE #echo");
}

TEST_F(DblibWire, ReadTextReadsAValueInPieces) {
    run("CREATE TABLE notes (id int, body text)");
    run("INSERT INTO notes VALUES (1, 'hello world')");
    query("SELECT body FROM notes");
    ASSERT_EQ(api().dbnextrow(process), REG_ROW);
    // The text pointer identifies the stored value to the server; READTEXT below needs it, written
    // as a hexadecimal number.
    const BYTE* pointer = api().dbtxptr(process, 1);
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(api().dbtxtimestamp(process, 1), nullptr);
    std::string hex;
    for (int i = 0; i < DBTXPLEN; ++i) {
        // Two digits and the terminating zero that snprintf writes.
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", pointer[i]);
        hex += digits;
    }
    const DBINT length = api().dbdatlen(process, 1);
    EXPECT_EQ(length, 11);
    // The connection must be free of the first query before READTEXT can be sent on it; the
    // pointer has been turned into text by then.
    api().dbcanquery(process);
    // As the BLOB stream reads: the whole value from offset 0, in pieces, then to the end.
    query("READTEXT notes.body 0x" + hex + " 0 " + std::to_string(length));
    std::string read;
    char piece[4];
    STATUS n;
    // With a 4-byte buffer the 11 bytes arrive as "hell", "o wo" and "rld", and then 0 marks the
    // end of the value. The buffer gets no terminator, so the count decides how much is appended.
    while ((n = api().dbreadtext(process, piece, sizeof piece)) > 0)
        read.append(piece, static_cast<std::size_t>(n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(read, "hello world");
    // After the 0 that ends the value, a further call reports the end of the rows, so a reader
    // needs both answers to finish.
    EXPECT_EQ(api().dbreadtext(process, piece, sizeof piece), NO_MORE_ROWS);
    // An ordinary batch right afterwards shows that the connection is free again.
    run("SELECT 'EOB' ");
    run("DROP TABLE notes");
}

// A server of the test's own, with a login whose password the test knows.
class DblibLogin : public testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        char pattern[] = "/tmp/rowfeed-dblib-login-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins.push_back({"tester", "right password"});
        // Started before the login record is made, so a test can open a connection straight away.
        server = std::make_unique<rowfeed::server::Server>(options);
        api().dberrhandle(record_error);
        api().dbmsghandle(record_message);
        api().dbinit();
        login = api().dblogin();
    }
    void TearDown() override {
        // The login record is the library's and the server the test's own. The server must be gone
        // before its directory is removed.
        api().dbfreelogin(login);
        server.reset();
        // The embedded server may still be closing a session's files as they go.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // Written with a comma, SQL Server's way of giving a port, which the provider has to turn into
    // FreeTDS's colon.
    std::string address() { return "127.0.0.1," + std::to_string(server->port()); }

    std::string dir;
    std::unique_ptr<rowfeed::server::Server> server;
    LOGINREC* login = nullptr;
};

TEST_F(DblibLogin, RightPasswordLogsIn) {
    api().dbsetlname(login, "tester", DBSETUSER);
    api().dbsetlname(login, "right password", DBSETPWD);
    DBPROCESS* process = api().dbopen(login, address().c_str());
    ASSERT_NE(process, nullptr) << seen.last_error_text;
    api().dbclose(process);
}

TEST_F(DblibLogin, WrongPasswordIsRefusedWithTheServersMessage) {
    api().dbsetlname(login, "tester", DBSETUSER);
    api().dbsetlname(login, "wrong", DBSETPWD);
    EXPECT_EQ(api().dbopen(login, address().c_str()), nullptr);
    ASSERT_FALSE(seen.messages.empty());
    // 18456 is SQL Server's number for a failed login.
    EXPECT_EQ(seen.messages.back(), 18456);
    // What the library reports after the refusal points to the server's message.
    EXPECT_FALSE(seen.errors.empty());
    // Any other number would mean that a second, unrelated failure was reported along with the
    // refusal.
    for (int error : seen.errors)
        EXPECT_EQ(error, 10007) << seen.last_error_text;
}

TEST_F(DblibLogin, UnreachableServerIsReportedThroughTheErrorHandler) {
    // A port that was free a moment ago: nothing listens there.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port; getsockname then tells which one it was.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    const int port = ntohs(address.sin_port);
    // Closed before the attempt, so that connecting to the port is refused at once and does not
    // run into the login timeout.
    close(probe);

    api().dbsetlname(login, "tester", DBSETUSER);
    api().dbsetlname(login, "right password", DBSETPWD);
    EXPECT_EQ(api().dbopen(login, ("127.0.0.1:" + std::to_string(port)).c_str()), nullptr);
    ASSERT_FALSE(seen.errors.empty());
    // The first report is the one that matters here: 10004, unable to connect.
    EXPECT_EQ(seen.errors.front(), 10004);
    EXPECT_FALSE(seen.last_error_text.empty());
    // No server was reached, so nothing may look like a message from one.
    EXPECT_TRUE(seen.messages.empty());
}

TEST_F(DblibLogin, HandlersGiveBackWhatTheApplicationInstalled) {
    api().dbsetlname(login, "tester", DBSETUSER);
    api().dbsetlname(login, "right password", DBSETPWD);
    DBPROCESS* process = api().dbopen(login, address().c_str());
    ASSERT_NE(process, nullptr) << seen.last_error_text;
    // Each setter returns the handler that it replaces. It must be the application's own function:
    // one of the provider's in its place would break programs that save a handler and restore it.
    EXPECT_EQ(api().dbmsghandle(other_message), record_message);
    EXPECT_EQ(api().dbmsghandle(record_message), other_message);
    EXPECT_EQ(api().dberrhandle(other_error), record_error);
    EXPECT_EQ(api().dberrhandle(record_error), other_error);
    // A connection starts without a message handler of its own, and setting null brings it back to
    // that state.
    EXPECT_EQ(api().dbprocmsghandle(process, other_message), nullptr);
    EXPECT_EQ(api().dbprocmsghandle(process, nullptr), other_message);
    api().dbclose(process);
}

// Stands between FreeTDS and a server on loopback, passing every byte on, and keeps the
// LOGIN7 of each connection it carried (none when the client gave up before sending one).
class LoginRecorder {
public:
    // Takes a port chosen by the system. If a step fails, port() stays 0 and no thread is started,
    // which the test checks before it connects. The thread starts last, when the socket and the
    // port are ready for it.
    explicit LoginRecorder(std::uint16_t server_port) : server_port_(server_port) {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listen_fd_, 4) != 0 ||
            getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        relay_ = std::thread([this] { serve(); });
    }
    ~LoginRecorder() {
        // The order matters: the flag ends the loops, join waits for the thread, and only then is
        // the listening socket closed, so its number cannot be reused while the thread still polls
        // it.
        stopping_ = true;
        if (relay_.joinable())
            relay_.join();
        close(listen_fd_);
    }
    // The thread works through a pointer to this object, so a copy would own neither the thread
    // nor the socket properly.
    LoginRecorder(const LoginRecorder&) = delete;
    LoginRecorder& operator=(const LoginRecorder&) = delete;

    std::uint16_t port() const { return port_; }
    // Returns a copy made under the lock, because the relay thread may still be adding to the
    // list.
    std::vector<std::optional<rowfeed::server::protocol::Login7Request>> logins() {
        std::lock_guard guard(mutex_);
        return logins_;
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    }

    bool readable(int fd) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most 50 ms, so that the caller's loop soon notices the stop flag.
        return poll(&p, 1, 50) == 1;
    }

    // One connection at a time, as dbopen makes its attempts one after the other.
    void serve() {
        while (!stopping_) {
            if (!readable(listen_fd_))
                continue;
            const int client = accept(listen_fd_, nullptr, nullptr);
            const int server = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopback(server_port_);
            {
                // The entry is added empty before any byte is passed on. A connection that ends
                // without a LOGIN7 therefore still counts, and keep_login fills in the last entry.
                std::lock_guard guard(mutex_);
                logins_.emplace_back();
            }
            if (client >= 0 && server >= 0 &&
                connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                pass_on(client, server);
            close(client);
            close(server);
        }
    }

    void pass_on(int client, int server) {
        // Bytes are collected across reads, since a packet may arrive in pieces and a login may
        // span several packets. Both strings start empty for each connection.
        std::string from_client, login_payload;
        char buffer[4096];
        while (!stopping_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (poll(p, 2, 50) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                // A hang-up or an error is treated as readable, so that the read below reports the
                // end and the relay stops.
                if (!(p[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(p[side].fd, buffer, sizeof buffer);
                // The bytes go to the other side of the pair. MSG_NOSIGNAL turns a closed peer
                // into an error, where SIGPIPE would end the test program; an incomplete send ends
                // the connection.
                if (n <= 0 || send(p[1 - side].fd, buffer, static_cast<std::size_t>(n),
                                   MSG_NOSIGNAL) != n)
                    return;
                // Side 0 is the client, and a LOGIN7 comes only from there; the server's bytes are
                // passed on unread.
                if (side == 0)
                    keep_login(from_client.append(buffer, static_cast<std::size_t>(n)),
                               login_payload);
            }
        }
    }

    // Takes whole packets off the client's bytes; a LOGIN7 (type 0x10) is kept once its last
    // packet (status bit 1) is in.
    void keep_login(std::string& bytes, std::string& payload) {
        while (bytes.size() >= 8) {
            // The 8-byte packet header holds the length high byte first, and the length includes
            // the header: 0x01 0x2C is 300, leaving 292 bytes of payload.
            const std::size_t length = (static_cast<unsigned char>(bytes[2]) << 8) |
                                       static_cast<unsigned char>(bytes[3]);
            // An unfinished packet waits for more bytes. A length below 8 cannot be valid and
            // would make the subtraction below wrap around.
            if (length < 8 || bytes.size() < length)
                return;
            if (bytes[0] == 0x10) {
                payload.append(bytes, 8, length - 8);
                if (bytes[1] & 1) {
                    std::lock_guard guard(mutex_);
                    // The last entry belongs to the current connection, because connections are
                    // served one at a time.
                    logins_.back() = rowfeed::server::protocol::parse_login7(payload);
                }
            }
            // Removed whatever its type, so the next packet's header is at the front again.
            bytes.erase(0, length);
        }
    }

    std::uint16_t server_port_;
    std::uint16_t port_ = 0;
    int listen_fd_ = -1;
    // Written by the destructor's thread and read by the relay thread, hence atomic.
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<std::optional<rowfeed::server::protocol::Login7Request>> logins_;
    // Declared last, so the members that the thread uses exist before it and are destroyed after
    // it.
    std::thread relay_;
};

// A server of the test's own for trusted logins, allowed or not. Its configured login has a
// password made up per run, set on the login record too: a trusted login never presents it.
class DblibTrustedLogin : public testing::Test {
protected:
    // Called by each test in place of SetUp, because the server must know at its start whether
    // trusted logins are allowed.
    void start(bool trusted_same_user) {
        char pattern[] = "/tmp/rowfeed-dblib-trusted-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        const std::string password = "pw-" + std::to_string(std::random_device{}());
        rowfeed::server::ServerOptions options;
        options.data_dir = dir;
        options.logins.push_back({"tester", password});
        options.trusted_same_user = trusted_same_user;
        server = std::make_unique<rowfeed::server::Server>(options);
        seen = Seen{};
        api().dberrhandle(record_error);
        api().dbmsghandle(record_message);
        api().dbinit();
        login = api().dblogin();
        api().dbsetlname(login, "tester", DBSETUSER);
        api().dbsetlname(login, password.c_str(), DBSETPWD);
        // Makes this a trusted login. It is set after the name and password, which are then
        // present on the record but must not be used.
        api().dbsetlname(login, "", DBSETSECURE);
    }
    void TearDown() override {
        // Null when start ended early, for example because the directory could not be made.
        if (login)
            api().dbfreelogin(login);
        server.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string port() { return std::to_string(server->port()); }

    std::string dir;
    std::unique_ptr<rowfeed::server::Server> server;
    LOGINREC* login = nullptr;
};

TEST_F(DblibTrustedLogin, LogsInAsTheOsUserAndRunsAQuery) {
    start(true);
    // The trusted login has to work for a port given with a colon or a comma, and for the host's
    // name in mixed case as well as its address.
    for (const std::string& address : {"127.0.0.1:" + port(), "127.0.0.1," + port(), "LocalHost:" + port()}) {
        SCOPED_TRACE(address);
        // Cleared for each address, so that a report from one opening is not counted against the
        // next.
        seen = Seen{};
        DBPROCESS* process = api().dbopen(login, address.c_str());
        ASSERT_NE(process, nullptr) << seen.last_error_text;
        // The integrated login that failed first left nothing with the application.
        EXPECT_TRUE(seen.errors.empty()) << seen.last_error_text;
        EXPECT_TRUE(seen.messages.empty());
        ASSERT_EQ(api().dbcmd(process, "SELECT 1"), SUCCEED);
        ASSERT_EQ(api().dbsqlexec(process), SUCCEED);
        ASSERT_EQ(api().dbresults(process), SUCCEED);
        ASSERT_EQ(api().dbnextrow(process), REG_ROW);
        DBINT value = 0;
        api().dbconvert(nullptr, api().dbcoltype(process, 1), api().dbdata(process, 1),
                        api().dbdatlen(process, 1), SQLINT4, reinterpret_cast<BYTE*>(&value), 0);
        EXPECT_EQ(value, 1);
        EXPECT_EQ(api().dbnextrow(process), NO_MORE_ROWS);
        api().dbclose(process);
    }
}

TEST_F(DblibTrustedLogin, IsRefusedWith18456WhenTrustedLoginsAreOff) {
    start(false);
    EXPECT_EQ(api().dbopen(login, ("127.0.0.1:" + port()).c_str()), nullptr);
    // One refusal: the attempt that came before it kept its failure to itself.
    EXPECT_EQ(seen.messages, std::vector<int>{18456});
    EXPECT_FALSE(seen.errors.empty());
    for (int error : seen.errors)
        EXPECT_EQ(error, 10007) << seen.last_error_text;
}

TEST_F(DblibTrustedLogin, TrustedLoginSendsNoNameAndNoPassword) {
    // The first attempt leaves name and password empty for FreeTDS's integrated login, which
    // this machine has none of; the one after it presents the OS user with no password. The
    // credentials on the record are never presented.
    start(true);
    // The client connects to the recorder, which forwards to the real server, so what is checked
    // is the login as it was sent and not what the provider says about it.
    LoginRecorder recorder(server->port());
    ASSERT_NE(recorder.port(), 0);
    const std::string address = "127.0.0.1:" + std::to_string(recorder.port());
    DBPROCESS* process = api().dbopen(login, address.c_str());
    ASSERT_NE(process, nullptr) << seen.last_error_text;
    api().dbclose(process);
    const auto logins = recorder.logins();
    ASSERT_FALSE(logins.empty());
    // The first attempt may end before a LOGIN7 is sent; then there is no name to check.
    if (logins.front()) {
        EXPECT_EQ(logins.front()->user_name, "");
    }
    for (const auto& l : logins) {
        if (!l)
            continue;
        // Holds for every login that was recorded, so neither attempt can have fallen back on the
        // record's credentials.
        EXPECT_EQ(l->password, "");
        EXPECT_NE(l->user_name, "tester");
    }
    // With more than one connection the last is the one that succeeded, so it must hold a parsed
    // login with the name of the user running the test.
    if (logins.size() > 1) {
        ASSERT_TRUE(logins.back());
        EXPECT_EQ(logins.back()->user_name, rowfeed::server::current_user_name());
    }
}

TEST_F(DblibWire, QueryTimeOutIsReportedAsTheLibrarysTimeOut) {
    // One second against a delay of three: the client gives up well before the server answers.
    api().dbsettime(1);
    ASSERT_EQ(api().dbcmd(process, "WAITFOR DELAY '00:00:03'"), SUCCEED);
    const RETCODE sent = api().dbsqlexec(process);
    // Restored before any check that could end the test, so that a failure here does not shorten
    // the limit for later tests.
    api().dbsettime(20);
    EXPECT_EQ(sent, FAIL);
    ASSERT_FALSE(seen.errors.empty());
    // 10024 is the library's time-out error; it must come first, ahead of anything that follows
    // from giving up the connection.
    EXPECT_EQ(seen.errors.front(), 10024) << seen.last_error_text;
    // The handler cancelled the wait, so the process is given up and says so, for the pool to
    // replace it; a new one serves at once.
    EXPECT_TRUE(api().dbdead(process));
    api().dbclose(process);
    // Stored in the fixture's member, so the teardown closes this connection and not the dead one
    // closed above.
    process = api().dbopen(login, ("local:" + data_dir).c_str());
    ASSERT_NE(process, nullptr) << seen.last_error_text;
    query("SELECT 1");
    EXPECT_EQ(api().dbnextrow(process), REG_ROW);
    api().dbcanquery(process);
}

TEST_F(DblibWire, ThreadsUseProcessesOfTheirOwn) {
    // Reports through a flag and uses no assertions, since an ASSERT would only leave the thread's
    // function. The two threads share the login record but open connections of their own.
    auto work = [this](int id, bool& ok) {
        DBPROCESS* own = api().dbopen(login, ("local:" + data_dir).c_str());
        ok = own != nullptr;
        for (int i = 0; ok && i < 20; ++i) {
            // The numbers differ by thread, 100 to 119 and 200 to 219.
            const std::string sql = "SELECT " + std::to_string(id * 100 + i);
            // The chain stops at the first step that fails, and the loop condition then ends the
            // work. Reading to the end of rows and results leaves the connection ready for the
            // next round.
            ok = api().dbcmd(own, sql.c_str()) == SUCCEED && api().dbsqlexec(own) == SUCCEED &&
                 api().dbresults(own) == SUCCEED && api().dbnextrow(own) == REG_ROW &&
                 api().dbnextrow(own) == NO_MORE_ROWS &&
                 api().dbresults(own) == NO_MORE_RESULTS;
        }
        if (own)
            api().dbclose(own);
    };
    bool first = false, second = false;
    // std::thread copies its arguments, so std::ref is needed for the flag to reach the variable
    // that is checked after join.
    std::thread a(work, 1, std::ref(first));
    std::thread b(work, 2, std::ref(second));
    a.join();
    b.join();
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

TEST_F(DblibWire, PacketSizeAskedForIsUsed) {
    api().dbclose(process);
    // The size is agreed at login, so it goes on the record before a new connection is opened; the
    // one from the setup would keep its old size.
    ASSERT_EQ(api().dbsetlpacket(login, 8192), SUCCEED);
    process = api().dbopen(login, ("local:" + data_dir).c_str());
    ASSERT_NE(process, nullptr);
    EXPECT_EQ(api().dbgetpacket(process), 8192);
}

// The embedded server's data directory: the per-user one for "local" alone, private to the
// user, and never one that belongs to somebody else.
class DblibEmbedded : public testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        char pattern[] = "/tmp/rowfeed-dblib-home-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        api().dberrhandle(record_error);
        api().dbinit();
        login = api().dblogin();
    }
    void TearDown() override {
        api().dbfreelogin(login);
        // The embedded server may still be closing a session's files as they go.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    LOGINREC* login = nullptr;
};

TEST_F(DblibEmbedded, LocalAloneUsesThePrivatePerUserDirectory) {
    // Points the user's data directory into the test's own, so the real one is not touched. It is
    // needed only while dbopen works out where "local" lives.
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
    DBPROCESS* process = api().dbopen(login, "local");
    unsetenv("XDG_DATA_HOME");
    ASSERT_NE(process, nullptr) << seen.last_error_text;
    api().dbclose(process);
    struct stat info {};
    ASSERT_EQ(stat((dir + "/rowfeed").c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // Only the owner may enter, list or change the directory.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, geteuid());
}

TEST_F(DblibEmbedded, DirectoryOfAnotherUserIsRefused) {
    // Giving a directory to another user takes root's rights; without them the case cannot be
    // built, so it is skipped and not failed.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the right to give a directory away";
    const std::string foreign = dir + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(api().dbopen(login, ("local:" + foreign).c_str()), nullptr);
    ASSERT_FALSE(seen.errors.empty());
    EXPECT_EQ(seen.errors.back(), 10004);
    // The number alone also stands for an unreachable server, so the text has to name the real
    // reason.
    EXPECT_NE(seen.last_error_text.find("another user"), std::string::npos)
        << seen.last_error_text;
}

// Runs a batch on process and reads every result; false when any step fails.
bool run_all(DBPROCESS* process, const std::string& sql) {
    // Returns false where the fixture's helper would assert, so it also works in the child process
    // of the exit test, which has no test to fail.
    if (api().dbcmd(process, sql.c_str()) != SUCCEED || api().dbsqlexec(process) != SUCCEED)
        return false;
    RETCODE result;
    while ((result = api().dbresults(process)) == SUCCEED)
        while (api().dbnextrow(process) == REG_ROW) {
        }
    // The outer loop ends on FAIL as well as at the end of the batch; only the latter counts as
    // success.
    return result == NO_MORE_RESULTS;
}

TEST_F(DblibEmbedded, TwoThreadsStartingOnANewDirectoryShareOneServer) {
    const std::string target = "local:" + dir + "/fresh";
    DBPROCESS* opened[2] = {nullptr, nullptr};
    // Holds both threads until each has arrived, so that the two openings fall together while the
    // directory does not yet exist.
    std::barrier together(2);
    auto open_one = [&](int i) {
        together.arrive_and_wait();
        // Each thread writes its own element, and the main thread reads them after join, so no
        // lock is needed.
        opened[i] = api().dbopen(login, target.c_str());
    };
    std::thread first(open_one, 0), second(open_one, 1);
    first.join();
    second.join();
    ASSERT_NE(opened[0], nullptr) << seen.last_error_text;
    ASSERT_NE(opened[1], nullptr) << seen.last_error_text;
    // One server behind both: what one creates the other sees.
    EXPECT_TRUE(run_all(opened[0], "CREATE TABLE shared_one (id int NULL) INSERT INTO shared_one VALUES (7)"));
    EXPECT_TRUE(run_all(opened[1], "SELECT id FROM shared_one"));
    for (DBPROCESS* process : opened)
        api().dbclose(process);
}

// What a program does that ends while the embedded server has a session waiting inside a
// request and another streaming rows. It runs in a process of its own, started afresh, so
// that no server of an earlier test is inherited half alive.
[[noreturn]] void exit_with_busy_sessions() {
    alarm(30);  // a hang in the exit path ends as a signal, never as a passing test
    const char* target = std::getenv("ROWFEED_EXIT_TARGET");
    LOGINREC* login = api().dblogin();
    DBPROCESS* waiting = api().dbopen(login, target);
    DBPROCESS* streaming = api().dbopen(login, target);
    api().dbfreelogin(login);  // the connections stay open: they are what the exit must end
    // The committed row is what the parent looks for after the exit. A failed preparation leaves
    // with 3 through _Exit, which skips the exit handlers and so cannot be mistaken for their
    // result.
    if (!waiting || !streaming ||
        !run_all(waiting, "CREATE TABLE done_before (id int NULL) INSERT INTO done_before VALUES (1)"))
        std::_Exit(3);
    api().dbcmd(waiting, "WAITFOR DELAY '00:10:00'");
    // Returns without waiting, so the server is left inside a ten-minute delay while this thread
    // goes on.
    api().dbsqlsend(waiting);
    api().dbcmd(streaming, "WHILE 1 = 1 SELECT id FROM done_before");
    // One row is read from an endless stream, which proves that the server is sending; the rest
    // stays unread. A failure here leaves with 4, to be told apart from 3.
    if (api().dbsqlexec(streaming) != SUCCEED || api().dbresults(streaming) != SUCCEED ||
        api().dbnextrow(streaming) != REG_ROW)
        std::_Exit(4);
    // std::exit runs the exit handlers and static destructors, the path under test, with both
    // sessions still busy.
    std::exit(0);
}

TEST_F(DblibEmbedded, ProgramExitWithBusySessionsIsClean) {
    // In this style the child is a fresh run of the test program and not a bare fork, which would
    // carry over the parent's memory without its other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this body again up to the statement, with a directory of its own; the
    // variable, set only when absent, keeps it on the parent's.
    setenv("ROWFEED_EXIT_TARGET", ("local:" + dir + "/exiting").c_str(), 0);
    // Read back from the environment, so that parent and child use the same value whichever of
    // them set it.
    const std::string target = std::getenv("ROWFEED_EXIT_TARGET");
    // Passes only on exit code 0: the preparation codes 3 and 4 and the alarm's signal all fail
    // it.
    EXPECT_EXIT(exit_with_busy_sessions(), testing::ExitedWithCode(0), "");
    unsetenv("ROWFEED_EXIT_TARGET");

    // Opening the same directory again shows that the exit left it usable, with no lock or
    // half-written state in the way.
    DBPROCESS* after = api().dbopen(login, target.c_str());
    ASSERT_NE(after, nullptr) << seen.last_error_text;
    ASSERT_EQ(api().dbcmd(after, "SELECT COUNT(*) FROM done_before"), SUCCEED);
    ASSERT_EQ(api().dbsqlexec(after), SUCCEED);
    ASSERT_EQ(api().dbresults(after), SUCCEED);
    ASSERT_EQ(api().dbnextrow(after), REG_ROW);
    DBINT count = 0;
    api().dbconvert(nullptr, api().dbcoltype(after, 1), api().dbdata(after, 1), api().dbdatlen(after, 1),
                    SQLINT4, reinterpret_cast<BYTE*>(&count), 0);
    // The row written before the busy sessions began has survived the exit, and exactly once.
    EXPECT_EQ(count, 1);
    api().dbcanquery(after);
    api().dbclose(after);
}

}  // namespace
