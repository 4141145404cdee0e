// Fetching against the scripted provider: the row limit of a fully cached open, ReadAhead's
// bounds, a fetch that fails, and the row copy of strings, NULLs and date-times.
#include "tests/query/ScriptedFixture.h"

#include "components/ServerErrors.h"
#include "host/db/Field.h"
#include "host/sysutils/DateTime.h"

using namespace rowfeed;
using query_test::ScriptedQuery;

namespace {

// Counts how many rows a query takes from the library and checks when it gives its process up. The
// tests queue a result before Open, move or read ahead, and then compare the cached record count
// with the recorded dbnextrow, dbcancel and dbclose calls. A limit met during a fully cached open
// stops at that row and cancels the rest, while ReadAhead runs past the limit and only then ends
// fetching. In both cases, and after a failed fetch, the query counts as completely fetched and
// asks for nothing more.
TEST_F(ScriptedQuery, CacheMaxRecordsCutsTheResultCancelsAndDisconnects) {
    Q->SetCacheAllRecords(true);
    Q->SetCacheMaxRecords(10);
    PushForNewProcess({Numbers(25)});
    Q->Open();
    EXPECT_EQ(Q->CachedRecordCount(), 10);
    // Ten calls for ten rows: the limit is checked before another row is requested, so there is no
    // eleventh call.
    EXPECT_EQ(scripted::CallsOf("dbnextrow").size(), 10u);
    EXPECT_EQ(scripted::CallsOf("dbcancel"), std::vector<std::string>{"dbcancel(proc2)"});
    EXPECT_TRUE(Q->AllFetched());
    EXPECT_EQ(Q->Process(), nullptr);
    EXPECT_EQ(Q->RecordCount(), 10);
    Q->Last();
    // The rows are numbered from 1, so 10 is the last one cached.
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 10);
    EXPECT_EQ(scripted::CallsOf("dbnextrow").size(), 10u) << "nothing more is read";
}

TEST_F(ScriptedQuery, CacheAllRecordsWithoutALimitCachesEveryRow) {
    Q->SetCacheAllRecords(true);
    PushForNewProcess({Numbers(25)});
    Q->Open();
    EXPECT_EQ(Q->CachedRecordCount(), 25);
    EXPECT_TRUE(Q->AllFetched());
    // Later results the batch may hold are dropped once, so the shared process is free.
    EXPECT_EQ(scripted::CallsOf("dbcancel"), std::vector<std::string>{"dbcancel(proc2)"});
    EXPECT_EQ(scripted::Calls().back(), "dbcancel(proc2)");
    // Although the open ran through all 25 rows, the first one is current again.
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 1);
}

TEST_F(ScriptedQuery, ReadAheadIsBoundedByRowsAndByTime) {
    EXPECT_EQ(Q->ReadAhead(), 0) << "closed";
    Q->SetMaxTimeSlice(60000);  // only the row bound applies
    PushForNewProcess({Numbers(1000)});
    Q->Open();
    // Open caches rows of its own, so the growth is measured from this count.
    const int First = Q->CachedRecordCount();
    // Reading stops once more than 300 rows lie ahead of the current one, which happens with the
    // 301st.
    EXPECT_EQ(Q->ReadAhead(), 301);
    EXPECT_EQ(Q->CachedRecordCount(), First + 301);
    EXPECT_EQ(Q->ReadAhead(), 0) << "more than 300 rows are cached ahead";

    // The server does not answer: the wait ends with the time slice, nothing is read.
    Q->SetMaxTimeSlice(20);
    // Of the 301 rows ahead 101 remain after this move. That is below the bound, so the next call
    // wants rows again and has to wait for the server.
    Q->MoveBy(200);
    // The answer "not ready" is queued far more often than the polling is expected to need within
    // 20 milliseconds.
    for (int I = 0; I < 5000; ++I)
        scripted::PushReturn("dbdataready", 0);
    scripted::ClearCalls();
    EXPECT_EQ(Q->ReadAhead(), 0);
    EXPECT_TRUE(scripted::CallsOf("dbnextrow").empty());
    // More than one poll shows that the call waited for its time slice instead of giving up at the
    // first refusal.
    EXPECT_GT(scripted::CallsOf("dbdataready").size(), 1u);
    EXPECT_FALSE(Q->AllFetched());
}

TEST_F(ScriptedQuery, ReadAheadPastTheRowLimitStopsLaterFetching) {
    Q->SetMaxTimeSlice(60000);
    Q->SetCacheMaxRecords(100);
    PushForNewProcess({Numbers(1000)});
    Q->Open();
    // Moving row by row fetches as it goes and stops at 50, still under the limit of 100.
    while (Q->CachedRecordCount() < 50)
        Q->Next();
    // ReadAhead does not stop at the limit: 50 and 301 make 351 cached rows. The limit takes
    // effect afterwards by marking the result as fetched.
    EXPECT_EQ(Q->ReadAhead(), 301);
    EXPECT_TRUE(Q->AllFetched());
    // Unlike in a fully cached open, passing the limit here does not cancel the result.
    EXPECT_TRUE(scripted::CallsOf("dbcancel").empty());
    const int Cached = Q->CachedRecordCount();
    Q->Last();
    EXPECT_EQ(Q->CachedRecordCount(), Cached);
    EXPECT_EQ(Q->ReadAhead(), 0);
}

TEST_F(ScriptedQuery, ReadAheadReadsToTheEndAndHandsTheProcessBack) {
    Q->SetMaxTimeSlice(60000);
    PushForNewProcess({Numbers(40)});
    Q->Open();
    // Open took the first of the 40 rows, which leaves 39.
    EXPECT_EQ(Q->ReadAhead(), 39);
    EXPECT_TRUE(Q->AllFetched());
    EXPECT_EQ(Q->Process(), nullptr);
    EXPECT_EQ(scripted::CallsOf("dbclose"), std::vector<std::string>{"dbclose(proc2)"});
    EXPECT_EQ(Q->ReadAhead(), 0);
    EXPECT_EQ(Q->RecordCount(), 40);
}

// FAIL from dbnextrow is not a row: the fetch raises the error (the connection lost when the
// process is dead), keeps the rows read, reaches the end and closes the process.
TEST_F(ScriptedQuery, AFailingFetchEndsTheResultWithItsError) {
    struct Case {
        const char* What;
        bool ReadAhead;
        bool Dead;
        int ErrorCode;
        const char* Message;
    };
    // A dead process gives code -1 and the fixed connection message whatever the library reported.
    // Otherwise the server's own number and text come through.
    const Case Cases[] = {
        {"server error while moving", false, false, 8134, "Divide by zero error encountered."},
        {"lost connection while moving", false, true, -1, "Connection to database lost."},
        {"lost connection while reading ahead", true, true, -1, "Connection to database lost."},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        // Each case has its own query, so the ended result of one does not carry over.
        TRowfeed Query(nullptr);
        Query.SetSQLServer(Conn.get());
        Query.SQL()->SetText("select * from t");
        Query.SetMaxTimeSlice(60000);
        PushForNewProcess({Numbers(5)});
        Query.Open();
        Query.Next();
        // The pointer is taken now because the callbacks below need it and the query gives it up
        // after the failure.
        mvSQLdb::DBPROCESS* Process = Query.Process();
        ASSERT_NE(Process, nullptr);
        // Queued after Open and one Next, so the third row is the one that fails.
        scripted::PushReturn("dbnextrow", mvSQLdb::FAIL);
        if (C.Dead) {
            scripted::OnCall("dbnextrow", [Process] {
                scripted::SendClientError(Process, 9, 20004, 0, "Read from the server failed");
            });
            scripted::PushReturn("dbdead", 1);
        } else {
            scripted::OnCall("dbnextrow", [Process] {
                scripted::SendServerMessage(Process, 8134, 1, 16, "Divide by zero error encountered.");
            });
        }
        scripted::ClearCalls();
        try {
            if (C.ReadAhead)
                Query.ReadAhead();
            else
                Query.Next();
            ADD_FAILURE() << "a failed fetch was taken for a row";
        } catch (const EmvSQLError& E) {
            EXPECT_EQ(E.ErrorCode(), C.ErrorCode);
            EXPECT_EQ(E.ErrorMessage(), C.Message);
        }
        EXPECT_EQ(scripted::CallsOf("dbnextrow").size(), 1u);
        EXPECT_EQ(scripted::CallsOf("dbclose").size(), 1u);
        EXPECT_EQ(Query.Process(), nullptr);
        EXPECT_TRUE(Query.AllFetched());
        // One row came from Open and one from Next; the failed fetch adds none.
        EXPECT_EQ(Query.CachedRecordCount(), 2);

        // A further move reaches the end quietly instead of raising the error again.
        Query.Next();
        EXPECT_TRUE(Query.Eof());
        Query.Last();
        EXPECT_EQ(Query.FieldByName("n")->AsInteger(), 2);
        EXPECT_EQ(Query.RecordCount(), 2);
        EXPECT_EQ(scripted::CallsOf("dbnextrow").size(), 1u) << "nothing more is asked";
    }
}

TEST_F(ScriptedQuery, TheRowCopyKeepsStringsNullsAndDateTimesExactly) {
    scripted::TResult R;
    R.Columns = {{"fixed", mvSQLdb::SQLCHAR, 8, 1, false, false},
                 {"var", mvSQLdb::SQLCHAR, 10, 2, true, true},
                 {"when", mvSQLdb::SQLDATETIME, 8, 12, false, true},
                 {"bytes", mvSQLdb::SQLVARBINARY, 6, 4, true, true}};
    const int Days = 45320;                      // 2024-01-31
    const int Ticks = ((14 * 60 + 5) * 60 + 9) * 300 + 37;  // 14:05:09.123
    // The length is given because the zero byte would otherwise end the string. The rows also set
    // empty values against missing ones.
    R.Rows = {{std::string("  ab    "), std::string(""), scripted::DateTime(Days, Ticks), std::string("\x01\x00\x02", 3)},
              {std::string("abcdefgh"), std::nullopt, std::nullopt, std::string()}};
    PushForNewProcess({R});
    Q->Open();
    host::TField* Fixed = Q->FieldByName("fixed");
    host::TField* Var = Q->FieldByName("var");
    host::TField* When = Q->FieldByName("when");
    // Only the padding at the end is cut: "  ab    " is read as "  ab".
    EXPECT_EQ(Fixed->AsString(), "  ab") << "blanks at the start are data";
    // An empty value must stay distinct from NULL, which the second row has in this column.
    EXPECT_FALSE(Var->IsNull());
    EXPECT_EQ(Var->AsString(), "");
    EXPECT_EQ(host::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", When->AsDateTime()), "2024-01-31 14:05:09.123");
    EXPECT_EQ(Q->ColumnType(2), mvSQLdb::SQLVARCHAR) << "a char flagged variable is kept as varchar";
    host::TField* Bytes = Q->FieldByName("bytes");
    EXPECT_EQ(Bytes->DataType(), host::ftVarBytes);
    EXPECT_EQ(Bytes->AsString(), std::string("\x01\x00\x02", 3)) << "a varbinary value keeps its length";
    Q->Next();
    EXPECT_EQ(Bytes->AsString(), "");
    EXPECT_EQ(Fixed->AsString(), "abcdefgh");
    EXPECT_TRUE(Var->IsNull());
    EXPECT_TRUE(When->IsNull());
}

}  // namespace
