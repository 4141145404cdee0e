// The 54 wrappers over the scripted provider, loaded through the real loader: each passes its
// arguments and result through unchanged, and the traced ones write their line before or
// after the call as their line needs.
#include "client/mvSQLdb.h"
#include "tests/client/ScriptedProvider.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

using namespace mvSQLdb;

namespace {

// Trace lines (without their time) and provider calls, in the order they happened.
std::vector<std::string> Events;

// Cuts off the 13-character time prefix "hh:nn:ss.mmm ", which differs from run to run, so that
// messages compare exactly. A line of 13 characters or fewer is kept whole.
void RecordTrace(const char* Line) {
    Events.push_back(std::string("trace:") + (std::strlen(Line) > 13 ? Line + 13 : Line));
}

// Never called in these tests. Only its address matters, as the value installed and then handed
// back.
int MessageHandler(DBPROCESS*, DBINT, int, int, const char*, const char*, const char*, DBUSMALLINT) {
    return 0;
}

int ErrorHandler(DBPROCESS*, int, int, int, const char*, const char*) {
    return INT_CANCEL;
}

// Every case starts with one login and one open process, named login1 and proc1 by the provider.
// The expected call texts have these names written into them.
class Wrappers : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::Load();
        // Restarts the handle numbering, so it has to come before dblogin and dbopen. Otherwise a
        // second test would get later numbers than login1 and proc1.
        scripted::Reset();
        Login = dblogin();
        Process = dbopen(Login, "server1");
        // Drops the dblogin and dbopen made just above, so that a test's log holds its own calls
        // only.
        scripted::ClearCalls();
        Events.clear();
    }
    void TearDown() override {
        // Tracing goes off while the callback is still registered, because then no closing line is
        // written. In the reverse order the closing line would go to the log file.
        SQLTraceActive(false);
        dbRegisterTraceCallback(nullptr);
    }

    // Both handles belong to the provider, which holds them until its next Reset; the fixture
    // frees neither.
    LOGINREC* Login = nullptr;
    DBPROCESS* Process = nullptr;
};

// After is needed where the line reports the call's result, as in "dbreadtext 4 bytes": the number
// is not known until the provider returns.
enum TWhen { Untraced, Before, After };

struct WrapperCase {
    const char* EntryPoint;
    // Takes both handles so that one signature serves login calls, process calls and calls without
    // a handle. The result is dropped here; ResultsPassThroughUnchanged checks results.
    std::function<void(LOGINREC*, DBPROCESS*)> Invoke;
    const char* Call;    // the provider's record of the call
    TWhen When;
    // Not looked at when When is Untraced.
    const char* Trace;   // the trace line's message
};

// Static, because dbbind and dbnullbind leave the process holding the address after the case's
// lambda has returned. No case checks the contents.
BYTE Buffer[64];
DBINT Indicator;
DBCOL Column;
DBDATEREC DateRec;
// Two 32-bit integers, days and then ticks, which the call log shows in memory order as
// 0x0100000002000000.
const DBDATETIME DateValue{1, 2};
const BYTE FortyTwo[4] = {42, 0, 0, 0};
const BYTE TextPointer[16] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB,
                              0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
// The bytes all differ, so a changed order would show in the logged 0x0102030405060708.
const BYTE Timestamp[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const double OneAndAHalf = 1.5;

// Only a view of the text, without a copy or a length. Callers pass the length themselves and
// leave out the terminating zero.
const BYTE* Bytes(const char* Text) {
    return reinterpret_cast<const BYTE*>(Text);
}

// The rows run in this order on the same two handles with no Reset between them, so login1 and
// proc1 are still passed after the dbfreelogin and dbclose rows. The extra handles made by the
// dblogin and dbopen rows are not used. dbopen and dbcmd have a second row for a null text, which
// the call log shows as null and the trace line as an empty text.
std::vector<WrapperCase> Cases() {
    // dbsetlpacket takes a 16-bit size, so 70000 arrives as 70000 - 65536 = 4464, and both the
    // call and the trace line must show that value. The later dbgetpacket still gives 4096,
    // because proc1 was opened before the login's size was set.
    return {
        {"dblogin", [](auto, auto) { dblogin(); }, "dblogin()", Untraced, ""},
        {"dbopen", [](auto L, auto) { dbopen(L, "server1"); }, "dbopen(login1, 'server1')", Before,
         "Open connection to server server1"},
        {"dbopen", [](auto L, auto) { dbopen(L, nullptr); }, "dbopen(login1, null)", Before,
         "Open connection to server "},
        {"dbinit", [](auto, auto) { dbinit(); }, "dbinit()", Before, "dbinit"},
        {"dbexit", [](auto, auto) { dbexit(); }, "dbexit()", Before, "dbexit"},
        {"dbsetlname", [](auto L, auto) { dbsetlname(L, "sa", DBSETUSER); }, "dbsetlname(login1, 'sa', 2)",
         Untraced, ""},
        {"dbfreelogin", [](auto L, auto) { dbfreelogin(L); }, "dbfreelogin(login1)", Untraced, ""},
        {"bcp_setl", [](auto L, auto) { bcp_setl(L, 1); }, "bcp_setl(login1, 1)", Untraced, ""},
        {"dbclose", [](auto, auto P) { dbclose(P); }, "dbclose(proc1)", Before, "Close connection"},
        {"dbcmd", [](auto, auto P) { dbcmd(P, "select 1"); }, "dbcmd(proc1, 'select 1')", Before,
         "dbcmd:'select 1'"},
        {"dbcmd", [](auto, auto P) { dbcmd(P, nullptr); }, "dbcmd(proc1, null)", Before, "dbcmd:''"},
        {"dbfreebuf", [](auto, auto P) { dbfreebuf(P); }, "dbfreebuf(proc1)", Untraced, ""},
        {"dbsqlexec", [](auto, auto P) { dbsqlexec(P); }, "dbsqlexec(proc1)", After, "dbsqlexec"},
        {"dbresults", [](auto, auto P) { dbresults(P); }, "dbresults(proc1)", Before, "dbresults"},
        {"dbbind", [](auto, auto P) { dbbind(P, 1, STRINGBIND, 0, Buffer); }, "dbbind(proc1, 1, 10, 0, buf)",
         Untraced, ""},
        {"dbnullbind", [](auto, auto P) { dbnullbind(P, 2, &Indicator); }, "dbnullbind(proc1, 2, ind)",
         Untraced, ""},
        {"dbaltbind", [](auto, auto P) { dbaltbind(P, 1, 2, STRINGBIND, 8, Buffer); },
         "dbaltbind(proc1, 1, 2, 10, 8, buf)", Untraced, ""},
        {"dbnextrow", [](auto, auto P) { dbnextrow(P); }, "dbnextrow(proc1)", Before, "dbnextrow"},
        {"dbdata", [](auto, auto P) { dbdata(P, 3); }, "dbdata(proc1, 3)", Untraced, ""},
        {"dbdatlen", [](auto, auto P) { dbdatlen(P, 3); }, "dbdatlen(proc1, 3)", Untraced, ""},
        {"dbrpcinit", [](auto, auto P) { dbrpcinit(P, "#p1", 1); }, "dbrpcinit(proc1, '#p1', 1)", Before,
         "dbrpcinit"},
        {"dbrpcparam", [](auto, auto P) { dbrpcparam(P, "@p", 1, SQLINT4, -1, -1, FortyTwo); },
         "dbrpcparam(proc1, '@p', 1, 56, -1, -1, 0x2A000000)", Untraced, ""},
        {"dbrpcsend", [](auto, auto P) { dbrpcsend(P); }, "dbrpcsend(proc1)", Before, "dbrpcsend"},
        {"dbsqlok", [](auto, auto P) { dbsqlok(P); }, "dbsqlok(proc1)", Before, "dbsqlok"},
        {"dbcmdrow", [](auto, auto P) { dbcmdrow(P); }, "dbcmdrow(proc1)", Untraced, ""},
        {"dbdead", [](auto, auto P) { dbdead(P); }, "dbdead(proc1)", Before, "dbdead"},
        {"dbsqlsend", [](auto, auto P) { dbsqlsend(P); }, "dbsqlsend(proc1)", Before, "dbsqlsend"},
        {"dbretdata", [](auto, auto P) { dbretdata(P, 1); }, "dbretdata(proc1, 1)", Untraced, ""},
        {"dbrpcexec", [](auto, auto P) { dbrpcexec(P); }, "dbrpcexec(proc1)", Before, "dbrpcexec"},
        {"dbuse", [](auto, auto P) { dbuse(P, "pubs"); }, "dbuse(proc1, 'pubs')", Untraced, ""},
        {"dbreadtext", [](auto, auto P) { dbreadtext(P, Buffer, 4); }, "dbreadtext(proc1, 4)", After,
         "dbreadtext 4 bytes"},
        {"dbcancel", [](auto, auto P) { dbcancel(P); }, "dbcancel(proc1)", Untraced, ""},
        {"dbcanquery", [](auto, auto P) { dbcanquery(P); }, "dbcanquery(proc1)", Untraced, ""},
        {"dbsetopt", [](auto, auto P) { dbsetopt(P, DBTEXTSIZE, "2147483647"); },
         "dbsetopt(proc1, 5, '2147483647')", Untraced, ""},
        {"dbtxptr", [](auto, auto P) { dbtxptr(P, 1); }, "dbtxptr(proc1, 1)", Untraced, ""},
        {"dbtxtimestamp", [](auto, auto P) { dbtxtimestamp(P, 1); }, "dbtxtimestamp(proc1, 1)", Untraced, ""},
        {"dbwritetext",
         [](auto, auto P) { dbwritetext(P, "t.c", TextPointer, 16, Timestamp, 1, 3, Bytes("abc")); },
         "dbwritetext(proc1, 't.c', 0xABABABABABABABABABABABABABABABAB, 16, 0x0102030405060708, 1, 3, 0x616263)",
         Untraced, ""},
        {"dbmoretext", [](auto, auto P) { dbmoretext(P, 2, Bytes("xy")); }, "dbmoretext(proc1, 2, 0x7879)",
         Untraced, ""},
        {"dbconvert",
         [](auto, auto) {
             // No process is needed for a conversion, hence the null. The double 1.5 is
             // 0x3FF8000000000000, which the log shows lowest byte first as 0x000000000000F83F.
             dbconvert(nullptr, SQLFLT8, reinterpret_cast<const BYTE*>(&OneAndAHalf), 8, SQLMONEY, Buffer, 8);
         },
         "dbconvert(null, 62, 0x000000000000F83F, 8, 60, buf, 8)", Untraced, ""},
        {"dbcoltype", [](auto, auto P) { dbcoltype(P, 2); }, "dbcoltype(proc1, 2)", Untraced, ""},
        {"dbsettime", [](auto, auto) { dbsettime(30); }, "dbsettime(30)", Untraced, ""},
        {"dbsetlogintime", [](auto, auto) { dbsetlogintime(15); }, "dbsetlogintime(15)", Untraced, ""},
        {"dbdataready", [](auto, auto P) { dbdataready(P); }, "dbdataready(proc1)", Untraced, ""},
        {"dbnumcols", [](auto, auto P) { dbnumcols(P); }, "dbnumcols(proc1)", Untraced, ""},
        {"dbcount", [](auto, auto P) { dbcount(P); }, "dbcount(proc1)", Untraced, ""},
        {"dbiscount", [](auto, auto P) { dbiscount(P); }, "dbiscount(proc1)", Untraced, ""},
        {"dbcollen", [](auto, auto P) { dbcollen(P, 1); }, "dbcollen(proc1, 1)", Untraced, ""},
        {"dbcolname", [](auto, auto P) { dbcolname(P, 1); }, "dbcolname(proc1, 1)", Untraced, ""},
        {"dbcolinfo", [](auto, auto P) { dbcolinfo(P, CI_REGULAR, 1, 0, &Column); },
         "dbcolinfo(proc1, 1, 1, 0, info)", Untraced, ""},
        {"dbdatecrack", [](auto, auto P) { dbdatecrack(P, &DateRec, &DateValue); },
         "dbdatecrack(proc1, rec, 0x0100000002000000)", Untraced, ""},
        {"dbmsghandle", [](auto, auto) { dbmsghandle(MessageHandler); }, "dbmsghandle(handler)", Untraced, ""},
        {"dbprocmsghandle", [](auto, auto P) { dbprocmsghandle(P, nullptr); }, "dbprocmsghandle(proc1, null)",
         Untraced, ""},
        {"dberrhandle", [](auto, auto) { dberrhandle(ErrorHandler); }, "dberrhandle(handler)", Untraced, ""},
        {"dbsetlpacket", [](auto L, auto) { dbsetlpacket(L, 70000); }, "dbsetlpacket(login1, 4464)", After,
         "dbsetlpacket 4464 bytes"},
        {"dbwinexit", [](auto, auto) { dbwinexit(); }, "dbwinexit()", Untraced, ""},
        {"dbgetpacket", [](auto, auto P) { dbgetpacket(P); }, "dbgetpacket(proc1)", After,
         "dbgetpacket 4096 bytes"},
    };
}

// Runs one row and compares two records: Events for the order of trace line and call, and the
// provider's log for the arguments.
void RunCase(const WrapperCase& C, LOGINREC* Login, DBPROCESS* Process, bool Tracing) {
    // The call text rather than the entry point labels a failure, since two entry points have more
    // than one row.
    SCOPED_TRACE(C.Call);
    Events.clear();
    scripted::ClearCalls();
    // Gives dbreadtext a value to read: a 4-byte buffer takes "abcd" of it, hence the "4 bytes" in
    // its trace line. For other rows the text just stays queued.
    scripted::PushText("abcdef");
    // Runs inside the provider, so "call" lands in Events between whatever the wrapper traces
    // before and after it. The action serves one call only.
    scripted::OnCall(C.EntryPoint, [] { Events.push_back("call"); });
    C.Invoke(Login, Process);

    const std::string Trace = std::string("trace:") + C.Trace;
    // Holds as it stands for untraced wrappers and whenever tracing is off.
    std::vector<std::string> Expected{"call"};
    if (Tracing && C.When == Before)
        Expected = {Trace, "call"};
    if (Tracing && C.When == After)
        Expected = {"call", Trace};
    EXPECT_EQ(Events, Expected);
    // The whole log must be this one line, so a wrapper that made a second provider call would
    // fail too.
    EXPECT_EQ(scripted::Calls(), std::vector<std::string>{C.Call});
}

TEST_F(Wrappers, EveryWrapperForwardsItsArgumentsAndTracedOnesWriteTheirLineBeforeOrAfter) {
    const auto All = Cases();
    // Registered before tracing starts, so the start line goes to Events and not to the log file.
    // RunCase then clears it away.
    dbRegisterTraceCallback(RecordTrace);
    SQLTraceActive(true);
    for (const WrapperCase& C : All)
        RunCase(C, Login, Process, true);

    // A set, so that the two rows of dbopen and of dbcmd count once each. An entry point added to
    // the binding without a row here makes the sizes differ.
    std::set<std::string> Covered;
    for (const WrapperCase& C : All)
        Covered.insert(C.EntryPoint);
    EXPECT_EQ(Covered.size(), std::size_t(EntryPointCount));
}

TEST_F(Wrappers, WithTracingOffNoWrapperWritesAnything) {
    // The callback is registered although tracing stays off: a line written in spite of the switch
    // would then show up in Events.
    dbRegisterTraceCallback(RecordTrace);
    for (const WrapperCase& C : Cases())
        RunCase(C, Login, Process, false);
}

// long long is wide enough for the different result types of the wrappers, so one comparison
// serves them all.
struct ResultCase {
    const char* EntryPoint;
    long long Scripted;
    std::function<long long(DBPROCESS*)> Invoke;
};

TEST_F(Wrappers, ResultsPassThroughUnchanged) {
    // Several values differ from what the provider gives unscripted, for example dbdead true,
    // dbdataready false and a packet size of 512 instead of 4096. A wrapper that made up the usual
    // answer would be caught.
    const ResultCase Results[] = {
        {"dbsqlexec", FAIL, [](auto P) { return dbsqlexec(P); }},
        {"dbresults", NO_MORE_RESULTS, [](auto P) { return dbresults(P); }},
        {"dbnextrow", 7, [](auto P) { return dbnextrow(P); }},
        {"dbreadtext", -1, [](auto P) { return dbreadtext(P, Buffer, 4); }},
        {"dbcount", 42, [](auto P) { return dbcount(P); }},
        {"dbdead", DB_TRUE, [](auto P) { return dbdead(P); }},
        {"dbdataready", DB_FALSE, [](auto P) { return dbdataready(P); }},
        {"dbgetpacket", 512, [](auto P) { return dbgetpacket(P); }},
        {"dbconvert", 5, [](auto) { return dbconvert(nullptr, SQLCHAR, Bytes("12345"), 5, SQLCHAR, Buffer, 8); }},
    };
    for (const auto& C : Results) {
        SCOPED_TRACE(C.EntryPoint);
        // Used up by the next call of that entry point, so nothing carries over to a later row.
        scripted::PushReturn(C.EntryPoint, C.Scripted);
        EXPECT_EQ(C.Invoke(Process), C.Scripted);
    }
    // For an entry point that returns a pointer, a scripted 0 means null. This is how a failed
    // connection reaches the caller.
    scripted::PushReturn("dbopen", 0);
    EXPECT_EQ(dbopen(Login, "down"), nullptr);
}

TEST_F(Wrappers, RowsOfAScriptedBatchArriveThroughTheWrappers) {
    scripted::TResult Result;
    Result.Columns = {{.Name = "id", .Type = SQLINT4, .MaxLength = 4},
                      {.Name = "name", .Type = SQLVARCHAR, .MaxLength = 30, .UserType = 2,
                       .VarLength = true, .Nullable = false}};
    // The second row's name is NULL, which is not the same as an empty string in TValue.
    Result.Rows = {{scripted::Int4(7), std::string("seven")}, {scripted::Int4(8), std::nullopt}};
    // Must be queued before dbsqlexec, which is what claims the batch. No process is named, so any
    // process may take it.
    scripted::PushBatch({Result});
    ASSERT_EQ(dbcmd(Process, "select id, name from t"), SUCCEED);
    ASSERT_EQ(dbsqlexec(Process), SUCCEED);
    // Makes the first result current; the column and row calls below all describe that result.
    ASSERT_EQ(dbresults(Process), SUCCEED);
    EXPECT_EQ(dbcmdrow(Process), SUCCEED);
    ASSERT_EQ(dbnumcols(Process), 2);

    DBCOL Info{};
    // DB-Library expects the caller to fill in the structure's size before dbcolinfo.
    Info.SizeOfStruct = sizeof(DBCOL);
    ASSERT_EQ(dbcolinfo(Process, CI_REGULAR, 2, 0, &Info), SUCCEED);
    // Members of the packed structure are copied out: a reference to one may be misaligned.
    EXPECT_STREQ(Info.Name, "name");
    EXPECT_EQ(int{Info.Type}, SQLVARCHAR);
    EXPECT_EQ(DBINT{Info.UserType}, 2);
    EXPECT_EQ(DBINT{Info.MaxLength}, 30);
    EXPECT_EQ(BOOL{Info.VarLength}, DB_TRUE);
    // The column was declared with Nullable = false against a default of true, so 0 shows that the
    // setting came through.
    EXPECT_EQ(int{Info.Null}, 0);

    ASSERT_EQ(dbnextrow(Process), REG_ROW);
    DBINT Id = 0;
    // Copied because dbdata gives a plain byte pointer, which need not be aligned for a DBINT.
    std::memcpy(&Id, dbdata(Process, 1), sizeof Id);
    EXPECT_EQ(Id, 7);
    // Asserted, since the next line reads exactly five bytes and does not look for a terminator.
    ASSERT_EQ(dbdatlen(Process, 2), 5);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(dbdata(Process, 2)), 5), "seven");
    ASSERT_EQ(dbnextrow(Process), REG_ROW);
    // NULL shows as a null pointer together with length 0.
    EXPECT_EQ(dbdata(Process, 2), nullptr);
    EXPECT_EQ(dbdatlen(Process, 2), 0);
    EXPECT_EQ(dbnextrow(Process), NO_MORE_ROWS);
    // The script sets no Count, so the number of rows is given. It is read before dbresults moves
    // on from this result.
    EXPECT_EQ(dbcount(Process), 2);
    EXPECT_EQ(dbresults(Process), NO_MORE_RESULTS);
}

// The scripted provider's own behaviour, which later tests of the components rely on.
TEST_F(Wrappers, ScriptedProviderConvertsAndCracksAsTheLibrary) {
    BYTE Money[8] = {};
    // Money counts ten-thousandths, so 1.5 becomes 15000. The 8 returned is the number of bytes
    // written.
    ASSERT_EQ(dbconvert(nullptr, SQLFLT8, reinterpret_cast<const BYTE*>(&OneAndAHalf), 8, SQLMONEY, Money, 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(Money), 8), scripted::Money(15000));
    double Back = 0;
    ASSERT_EQ(dbconvert(nullptr, SQLMONEY, Money, 8, SQLFLT8, reinterpret_cast<BYTE*>(&Back), 8), 8);
    EXPECT_EQ(Back, 1.5);
    DBINT Number = 0;
    // The source length 3 covers "-12" without its terminator. The destination length may be 0
    // because SQLINT4 has a fixed size, and 4 bytes are written.
    ASSERT_EQ(dbconvert(nullptr, SQLCHAR, Bytes("-12"), 3, SQLINT4, reinterpret_cast<BYTE*>(&Number), 0), 4);
    EXPECT_EQ(Number, -12);

    // The ticks are 1/300 second: 14:05:09 is 50709 seconds or 15212700 ticks, and the 37 more are
    // 123.3 ms, cracked as 123.
    const DBDATETIME Value{45320, ((14 * 60 + 5) * 60 + 9) * 300 + 37};   // 2024-01-31 14:05:09.123
    DBDATEREC Rec{};
    ASSERT_EQ(dbdatecrack(Process, &Rec, &Value), SUCCEED);
    const DBINT Got[] = {Rec.Year, Rec.Month, Rec.Day, Rec.DayOfYear, Rec.Weekday,
                         Rec.Hour, Rec.Minute, Rec.Second, Rec.Millisecond};
    // Same field order as Got. Weekdays count from Sunday as 1, so this Wednesday is 4.
    const DBINT Expected[] = {2024, 1, 31, 31, 4, 14, 5, 9, 123};
    EXPECT_TRUE(std::equal(std::begin(Got), std::end(Got), std::begin(Expected)));
}

TEST_F(Wrappers, ScriptedProviderReadsTextInPiecesAndBindsStrings) {
    scripted::PushText("abcdef");
    char Piece[4] = {};
    // Six bytes through a 4-byte buffer come as 4, then 2. The 0 then ends this value, and only
    // the call after it reports that no value is left.
    EXPECT_EQ(dbreadtext(Process, Piece, 4), 4);
    EXPECT_EQ(std::string(Piece, 4), "abcd");
    EXPECT_EQ(dbreadtext(Process, Piece, 4), 2);
    EXPECT_EQ(dbreadtext(Process, Piece, 4), 0);
    EXPECT_EQ(dbreadtext(Process, Piece, 4), NO_MORE_ROWS);

    scripted::TResult Result;
    Result.Columns = {{.Name = "name", .Type = SQLVARCHAR, .MaxLength = 30}};
    Result.Rows = {{std::string("t1")}, {std::nullopt}};
    scripted::PushBatch({Result}, "proc1");
    dbsqlexec(Process);
    ASSERT_EQ(dbresults(Process), SUCCEED);
    // Starts as "x" so that the first row must really write to it. The bind passes length 0, so
    // the buffer itself has to have room for the value and its terminator.
    char Name[256] = "x";
    ASSERT_EQ(dbbind(Process, 1, STRINGBIND, 0, reinterpret_cast<BYTE*>(Name)), SUCCEED);
    ASSERT_EQ(dbnextrow(Process), REG_ROW);
    EXPECT_STREQ(Name, "t1");
    // The buffer still holds "t1" here, so the empty string proves that a NULL overwrites it.
    ASSERT_EQ(dbnextrow(Process), REG_ROW);
    EXPECT_STREQ(Name, "");
}

TEST_F(Wrappers, HandlersAreInstalledAndReplacedThroughTheWrappers) {
    // Null because Reset in SetUp removed any handler that an earlier test installed.
    EXPECT_EQ(dbmsghandle(MessageHandler), nullptr);
    EXPECT_EQ(dberrhandle(ErrorHandler), nullptr);
    EXPECT_EQ(dbmsghandle(nullptr), MessageHandler);
    EXPECT_EQ(dberrhandle(nullptr), ErrorHandler);
}

TEST_F(Wrappers, SecondInitializeDoesNothing) {
    const char* Before = std::getenv("ROWFEED_DBLIB");
    // Copied at once, since the setenv below may invalidate the pointer from getenv.
    const std::string Saved = Before ? Before : "";
    // No library can be loaded from this path, so a second real load attempt would fail.
    setenv("ROWFEED_DBLIB", "/nonexistent/libntwdblib.so", 1);
    EXPECT_NO_THROW(InitializeDBLIB());
    setenv("ROWFEED_DBLIB", Saved.c_str(), 1);
    // Shows that the binding made by SetUp still reaches the scripted provider.
    dbcmd(Process, "still here");
    EXPECT_EQ(scripted::Calls(), std::vector<std::string>{"dbcmd(proc1, 'still here')"});
}

}  // namespace
