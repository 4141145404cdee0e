// Opening and executing on the worker thread against the local server: the completion and
// failure reports on the main thread, the refusals, and stopping a running statement by
// AsyncClose, Close and destruction.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "host/classes/Thread.h"
#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

#include <chrono>
#include <thread>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

using Clock = std::chrono::steady_clock;

// Waits 30 seconds and then returns one row. The wait must stay well above the 1-second timeout
// and the 15-second bound used below, or a statement that simply finished could pass for one that
// was stopped.
constexpr const char* LongStatement = "waitfor delay '00:00:30' select 1 as n";

// Handlers run on the main thread only while it pumps CheckSynchronize, so a test that expects a
// report has to go through WaitUntilDone before it looks at the results.
class LocalAsync : public LocalQuery {
protected:
    // This static function hides the base fixture's, and the framework calls only this one, so the
    // base setup is called by hand, and first, before Exec is used. The rows 1 to 3 are shared by
    // the tests, whose updates set n to itself and so leave them intact.
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table asyncrows (n int not null)");
        for (int I = 1; I <= 3; ++I)
            Exec("insert into asyncrows values (" + std::to_string(I) + ")");
    }

    // Runs the worker's hand-backs until the operation is over (or a generous limit passes).
    static void WaitUntilDone(TRowfeed& Q) {
        const auto Limit = Clock::now() + std::chrono::seconds(20);
        // Each turn waits up to 10 ms for a hand-back and runs it here. Sleeping instead would
        // leave the worker's reports undelivered and the operation unfinished.
        while (Q.ThreadRunning() && Clock::now() < Limit)
            host::CheckSynchronize(10);
        // A fatal assertion leaves only this helper, not the test that called it, so the caller's
        // own checks still run afterwards.
        ASSERT_FALSE(Q.ThreadRunning());
    }

    // What the application heard, and on which thread.
    struct Reports {
        int Ready = 0;
        std::vector<std::string> Messages;
        // Starts true and is only ever combined by "and", so a single report on another thread
        // turns it false for good.
        bool AllOnMainThread = true;
    };

    // Both handlers hold R by reference, so R must be alive for as long as a report can arrive.
    // Handlers set earlier are replaced.
    static void Listen(TRowfeed& Q, Reports& R) {
        Q.OnThreadReady = [&R](host::TObject*) {
            ++R.Ready;
            R.AllOnMainThread = R.AllOnMainThread && host::IsMainThread();
        };
        Q.OnThreadMsg = [&R](host::TObject*, const std::string& Msg) {
            R.Messages.push_back(Msg);
            R.AllOnMainThread = R.AllOnMainThread && host::IsMainThread();
        };
    }

    // Lets the worker send the statement, so that a stop meets it running on the server.
    static void LetItStart() { std::this_thread::sleep_for(std::chrono::milliseconds(200)); }
};

TEST_F(LocalAsync, AsyncOpenReportsReadyOnceOnTheMainThread) {
    auto Q = NewQuery("select n from asyncrows order by n");
    Reports R;
    Listen(*Q, R);
    bool ActiveWhenReady = false;
    // Inner takes a copy of the handler from Listen before the assignment replaces it, so the
    // report is still counted. The state is sampled inside the handler because the query must
    // already be open when the application hears of it, not just afterwards.
    Q->OnThreadReady = [&, Inner = Q->OnThreadReady](host::TObject* Sender) {
        ActiveWhenReady = Q->Active();
        Inner(Sender);
    };
    Q->AsyncOpen();
    EXPECT_TRUE(Q->ThreadRunning());
    EXPECT_TRUE(Q->ControlsDisabled());
    Q->AsyncOpen();  // ignored while running
    WaitUntilDone(*Q);

    EXPECT_EQ(R.Ready, 1);
    EXPECT_TRUE(R.Messages.empty());
    EXPECT_TRUE(R.AllOnMainThread);
    EXPECT_TRUE(ActiveWhenReady);
    EXPECT_FALSE(Q->ControlsDisabled());
    ASSERT_TRUE(Q->Active());
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 1);
    Q->Next();
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 2);

    Q->AsyncOpen();  // ignored while active
    EXPECT_FALSE(Q->ThreadRunning());
    // Gives a stray second report 50 ms to come in before the count is checked again.
    host::CheckSynchronize(50);
    EXPECT_EQ(R.Ready, 1);
}

TEST_F(LocalAsync, TheReadyHandlerMayReadAndCloseTheQuery) {
    auto Q = NewQuery("select n from asyncrows order by n");
    int Read = 0;
    Q->OnThreadReady = [&](host::TObject*) {
        Read = Q->FieldByName("n")->AsInteger();
        // Closing happens inside the operation's own completion report. If Close waited here for
        // that operation to end, neither could go on.
        Q->Close();
    };
    Q->AsyncOpen();
    WaitUntilDone(*Q);
    EXPECT_EQ(Read, 1);
    EXPECT_FALSE(Q->Active());
    EXPECT_FALSE(Q->ControlsDisabled());
    Q->AsyncOpen();
    WaitUntilDone(*Q);
    EXPECT_EQ(Read, 1);
    EXPECT_FALSE(Q->Active()) << "the second open was closed by the handler as well";
}

TEST_F(LocalAsync, CacheAllRecordsRefusesToStart) {
    auto Q = NewQuery("select n from asyncrows");
    Q->SetCacheAllRecords(true);
    // Both ways of starting are tried on one query through member pointers. The refusal is thrown
    // to the caller at once instead of arriving as a message, and it must come before the controls
    // are disabled, or they would stay disabled with no operation to enable them again.
    for (auto Start : {&TRowfeed::AsyncOpen, &TRowfeed::AsyncExec}) {
        try {
            (Q.get()->*Start)();
            ADD_FAILURE() << "no error";
        } catch (const host::EDatabaseError& E) {
            EXPECT_EQ(E.Message(), mvSQLConst::SAsyncOpenError);
        }
        EXPECT_FALSE(Q->ThreadRunning());
        EXPECT_FALSE(Q->ControlsDisabled());
    }
}

TEST_F(LocalAsync, FailuresArriveAsMessagesAndEndTheOperation) {
    // Open chooses between AsyncOpen and AsyncExec. A message starts with the exception's class
    // name and a colon, which Begins checks, and Contains looks for the server's own words.
    struct Case { const char* Sql; bool Open; const char* Begins; const char* Contains; };
    const Case Cases[] = {
        {"update nothere set n = 1", false, "EmvSQLError: ", "Invalid object name 'nothere'."},
        {"select * from nothere", true, "EmvSQLError: ", "Invalid object name 'nothere'."},
        {"   ", true, "EDatabaseError: No statement in query.", ""},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Sql);
        auto Q = NewQuery(C.Sql);
        Reports R;
        Listen(*Q, R);
        // Even a text without a statement does not throw here: once the start is accepted, errors
        // come only through OnThreadMsg.
        EXPECT_NO_THROW(C.Open ? Q->AsyncOpen() : Q->AsyncExec());
        WaitUntilDone(*Q);
        EXPECT_EQ(R.Ready, 0);
        ASSERT_EQ(R.Messages.size(), 1u);
        // rfind with start position 0 can match only at the beginning, which makes it a prefix
        // test.
        EXPECT_EQ(R.Messages[0].rfind(C.Begins, 0), 0u) << R.Messages[0];
        EXPECT_NE(R.Messages[0].find(C.Contains), std::string::npos) << R.Messages[0];
        // The server's text already ends in a full stop, so the report must not add another.
        EXPECT_EQ(R.Messages[0].find(".."), std::string::npos) << "one full stop: " << R.Messages[0];
        EXPECT_TRUE(R.AllOnMainThread);
        EXPECT_FALSE(Q->Active());
        EXPECT_FALSE(Q->ControlsDisabled());
    }

    // A query is free again after a failure: the next operation, prepared or not, runs and
    // reports.
    for (const bool Prepared : {false, true}) {
        SCOPED_TRACE(Prepared ? "prepared" : "text");
        auto Q = NewQuery("update asyncrows set n = n where n >= :low");
        // With a lower bound of 2, the rows 2 and 3 match, hence the two affected rows below.
        Q->ParamByName("low")->SetAsInteger(2);
        if (Prepared)
            Q->Prepare();
        Reports R;
        Listen(*Q, R);
        Q->AsyncExec();
        WaitUntilDone(*Q);
        EXPECT_EQ(R.Ready, 1);
        // The streamed part is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(R.Messages.empty()) << R.Messages.front();
        EXPECT_EQ(Q->RowsAffected(), 2);
        EXPECT_FALSE(Q->Active());
    }
}

TEST_F(LocalAsync, TheConnectionsTimeoutHoldsForTheWorkerToo) {
    const int Saved = Conn->ServerTimeout();
    Conn->SetServerTimeout(1);
    auto Q = NewQuery(LongStatement);
    Reports R;
    Listen(*Q, R);
    Q->AsyncOpen();
    WaitUntilDone(*Q);
    // Restored before the first fatal assertion, which would leave the test and pass the 1-second
    // timeout on to the others sharing this connection.
    Conn->SetServerTimeout(Saved);
    ASSERT_EQ(R.Messages.size(), 1u);
    EXPECT_EQ(R.Messages[0].rfind("EmvSQLError: Query timed out", 0), 0u) << R.Messages[0];
    EXPECT_NE(Q->ThreadError(), nullptr);
    EXPECT_FALSE(Q->Active());

    Q->SQL()->SetText("select n from asyncrows order by n");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 1) << "the cancelled statement left the process usable";
}

TEST_F(LocalAsync, StoppingARunningStatementCancelsItOnTheServer) {
    enum How { ByAsyncClose, ByClose, ByDestroying };
    for (How Stop : {ByAsyncClose, ByClose, ByDestroying}) {
        SCOPED_TRACE(Stop);
        auto Q = NewQuery(LongStatement);
        Reports R;
        Listen(*Q, R);
        Q->AsyncOpen();
        LetItStart();
        const auto Started = Clock::now();
        if (Stop == ByAsyncClose)
            Q->AsyncClose();
        else if (Stop == ByClose)
            Q->Close();
        else
            Q.reset();
        // Far below the statement's 30 seconds: the server stopped it.
        EXPECT_LT(Clock::now() - Started, std::chrono::seconds(15));
        // After the reset there is no query left to ask. The checks on the shared connection after
        // the loop cover this way of stopping too.
        if (!Q)
            continue;
        EXPECT_FALSE(Q->ThreadRunning());
        EXPECT_FALSE(Q->Active());
        EXPECT_FALSE(Q->ControlsDisabled());
        // Runs any hand-back still queued from the stopped worker, so that a late report would be
        // caught by the two checks below.
        host::CheckSynchronize(50);
        EXPECT_EQ(R.Ready, 0);
        EXPECT_TRUE(R.Messages.empty());

        Q->SQL()->SetText("select n from asyncrows order by n");
        Q->Open();
        EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 1) << "the query works on afterwards";
    }
    EXPECT_EQ(Exec("update asyncrows set n = n"), 3) << "the connection works on afterwards";
}

// There is no LetItStart here, so the stop may meet the worker before it has sent anything, in the
// middle, or when it is already done. The danger is a deadlock: the main thread waiting for the
// worker while the worker waits for the main thread to take a hand-back.
TEST_F(LocalAsync, DestroyingRightAfterTheStartNeverWaitsForever) {
    for (const char* Sql : {"select n from asyncrows", "update asyncrows set n = n", LongStatement}) {
        SCOPED_TRACE(Sql);
        auto Q = NewQuery(Sql);
        Reports R;
        Listen(*Q, R);
        Q->AsyncExec();
        Q.reset();
        EXPECT_EQ(R.Ready, 0) << "a stopped operation reports nothing";
    }
}

}  // namespace
