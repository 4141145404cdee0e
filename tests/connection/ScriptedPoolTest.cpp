// The process pool against the scripted provider: a new process's option batch, processes
// kept or closed when handed back, the base process replaced or let go and closed exactly
// once, transactions, and the temporary procedure names.
#include "tests/connection/ScriptedFixture.h"

#include "host/sysutils/Exceptions.h"

using namespace rowfeed;
using connection_test::ScriptedConnection;
using connection_test::TFakeQuery;

namespace {

// One result set with rows in it, so that reading the results to their end shows in the call list:
// three rows take four dbnextrow calls, the fourth reporting that no row is left.
scripted::TBatch ThreeRows() {
    scripted::TResult R;
    R.Columns = {{"n", mvSQLdb::SQLINT4, 4}};
    R.Rows = {{scripted::Int4(1)}, {scripted::Int4(2)}, {scripted::Int4(3)}};
    return {R};
}

// The database is selected first, then the options are queued with dbsetopt and sent by a single
// dbsqlexec. The rows that come back are read to the end, because DB-Library expects the results
// of one command to be used up before the next is sent.
TEST_F(ScriptedConnection, NewProcessSendsItsOptionsInOneBatch) {
    for (const bool OEM : {false, true}) {
        SCOPED_TRACE(OEM ? "OEMConvert" : "plain");
        scripted::Reset();
        TSQLServer Conn(nullptr);
        Conn.SetServerName("srv");
        Conn.SetDataBaseName("pubs");
        Conn.SetServerTimeout(9);
        Conn.SetOEMConvert(OEM);
        Conn.Open();
        scripted::ClearCalls();
        scripted::PushBatch(ThreeRows());

        // Asks for a process of its own, on behalf of no query. It is proc2 because the test
        // connection made by Open was proc1.
        mvSQLdb::DBPROCESS* Opened = Conn.GetConnection(nullptr, false);
        EXPECT_EQ(Opened, scripted::Process("proc2"));
        std::vector<std::string> Expected = {"dbopen(login1, 'srv')", "dbuse(proc2, 'pubs')",
                                             "dbsettime(9)"};
        // The conversion option joins the same batch ahead of the other two, so the number of
        // dbsqlexec calls stays at one in both cases.
        if (OEM)
            Expected.push_back("dbsetopt(proc2, 14, 'ON')");
        Expected.insert(Expected.end(),
                        {"dbsetopt(proc2, 5, '2147483647')", "dbsetopt(proc2, 4, '2147483647')",
                         "dbsqlexec(proc2)", "dbresults(proc2)", "dbnextrow(proc2)",
                         "dbnextrow(proc2)", "dbnextrow(proc2)", "dbnextrow(proc2)"});
        EXPECT_EQ(scripted::Calls(), Expected);
    }
}

// Asking a closed connection for a process is allowed: it opens itself first. That explains the
// two dbopen calls.
TEST_F(ScriptedConnection, NewProcessOpensTheConnectionFirst) {
    Server->GetConnection(nullptr, false);
    EXPECT_TRUE(Server->Connected());
    EXPECT_EQ(scripted::CallsOf("dbopen").size(), 2u) << "the test connection, then the process";
}

// FAIL on the first dbnextrow must end the loop although three rows are waiting. A loop that
// looked only for the end-of-rows code would go on asking a failing process.
TEST_F(ScriptedConnection, NewProcessRowLoopEndsOnFail) {
    Server->Open();
    scripted::PushBatch(ThreeRows());
    scripted::PushReturn("dbnextrow", mvSQLdb::FAIL);
    scripted::ClearCalls();
    Server->GetConnection(nullptr, false);
    EXPECT_EQ(scripted::CallsOf("dbnextrow").size(), 1u);
}

// When the options cannot be set, the caller gets an exception and never sees the process, so
// GetConnection has to close proc2 itself; nobody else could. The error raised is the server's
// message 195, sent while dbsqlexec was running.
TEST_F(ScriptedConnection, FailingOptionBatchRaisesAndClosesTheProcess) {
    Server->Open();
    scripted::OnCall("dbsqlexec", [] {
        scripted::SendServerMessage(scripted::Process("proc2"), 195, 1, 15,
                                    "'TEXTSIZE' is not a recognized option.");
    });
    scripted::PushReturn("dbsqlexec", mvSQLdb::FAIL);
    try {
        Server->GetConnection(nullptr, false);
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 195);
    }
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
}

// Here the connection is open and only the later dbopen fails. The library error recorded during
// that call is raised with code -1, its two texts joined by a space.
TEST_F(ScriptedConnection, UnreachableServerRaisesTheRecordedError) {
    Server->Open();
    scripted::OnCall("dbopen", [] {
        scripted::SendClientError(nullptr, 9, 20009, 111, "Unable to connect", "refused");
    });
    scripted::PushReturn("dbopen", 0);
    try {
        Server->GetConnection(nullptr, false);
        ADD_FAILURE() << "no exception";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), -1);
        EXPECT_EQ(E.ErrorMessage(), "Unable to connect refused");
    }
}

// With KeepConnections, Release leaves the process with the query, and the next Acquire uses it
// again after one dbcancel has dropped whatever the first execution left unread. The two dbopen
// calls counted are the test connection and proc2.
TEST_F(ScriptedConnection, KeepConnectionsKeepsAQueryProcessForItsNextExecution) {
    TFakeQuery Query(Server.get());
    Server->SetKeepConnections(true);
    Query.Acquire(false);
    Query.Release();
    EXPECT_EQ(Query.Process(), scripted::Process("proc2")) << "still held";
    Query.Acquire(false);
    EXPECT_EQ(scripted::CallsOf("dbopen").size(), 2u) << "no second dbopen";
    EXPECT_EQ(scripted::CallsOf("dbcancel"), std::vector<std::string>{"dbcancel(proc2)"});
    EXPECT_TRUE(scripted::CallsOf("dbclose").size() == 1u) << "only the test connection";

    // The setting is looked at when a process is handed back, so switching it off affects a
    // process that was acquired while it was on.
    Server->SetKeepConnections(false);
    Query.Release();
    EXPECT_EQ(Query.Process(), nullptr);
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
}

// Also when the connection keeps processes: keeping is for a query's own process, and a base
// process a query went on holding would outlive the transaction it ran in.
TEST_F(ScriptedConnection, HandingBackTheBaseProcessOnlyForgetsIt) {
    // Both passes use the same connection, so the second one finds the base process proc2 still
    // there. That also shows that the Release in the first pass did not close it.
    for (bool Keep : {false, true}) {
        SCOPED_TRACE(Keep ? "processes kept" : "processes closed");
        Server->SetKeepConnections(Keep);
        TFakeQuery Query(Server.get());
        Query.Acquire(true);
        ASSERT_EQ(Query.Process(), Server->GetBaseProcess());
        Query.Release();
        EXPECT_EQ(Query.Process(), nullptr);
        EXPECT_EQ(Count("dbclose(proc2)"), 0);
        EXPECT_EQ(Count("dbcancel(proc2)"), 0);
    }
    mvSQLdb::DBPROCESS* Base = Server->GetBaseProcess();
    // Handing the base process back directly, with no query involved, must be ignored in the same
    // way.
    Server->DropConnection(nullptr, Base);
    EXPECT_EQ(Count("dbclose(proc2)"), 0);
    EXPECT_EQ(Server->GetBaseProcess(), scripted::Process("proc2"));
}

// With no query holding it, the dead process can be closed as soon as the replacement is made. The
// pushed 1 makes the next dbdead report a dead process.
TEST_F(ScriptedConnection, DeadBaseProcessNobodyHoldsIsReplacedAndClosed) {
    Server->GetBaseProcess();
    scripted::PushReturn("dbdead", 1);
    mvSQLdb::DBPROCESS* Replacement = Server->GetBaseProcess();
    EXPECT_EQ(Replacement, scripted::Process("proc3"));
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    // Close must know nothing of proc2 any more: closing a DBPROCESS twice would use memory
    // already released. The count therefore stays at 1.
    Server->Close();
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    EXPECT_EQ(Count("dbclose(proc3)"), 1);
}

// A dead base process is replaced at once, but queries may still hold its pointer. Closing it is
// left to the last holder, so the count of dbclose(proc2) goes 0 after the replacement, 0 after
// First lets go and 1 after Second does.
TEST_F(ScriptedConnection, DeadBaseProcessIsClosedOnceByItsLastHolder) {
    TFakeQuery First(Server.get());
    TFakeQuery Second(Server.get());
    First.Acquire(true);
    Second.Acquire(true);
    ASSERT_EQ(First.Process(), scripted::Process("proc2"));
    scripted::PushReturn("dbdead", 1);
    mvSQLdb::DBPROCESS* Replacement = Server->GetBaseProcess();
    EXPECT_EQ(Replacement, scripted::Process("proc3"));
    EXPECT_EQ(Count("dbclose(proc2)"), 0) << "still held";

    First.Release();
    EXPECT_EQ(Count("dbclose(proc2)"), 0) << "the second query still holds it";
    Second.Release();
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    Server->Close();
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    EXPECT_EQ(Count("dbclose(proc3)"), 1);
}

// Without KeepConnections the base process is given up when the transaction ends. A query prepared
// on it has to be unprepared first, since what it prepared belongs to that process. Own is
// prepared too, but on proc3, so it is left alone, and Holder has nothing to unprepare.
TEST_F(ScriptedConnection, CommitWithoutKeepConnectionsLetsTheBaseProcessGo) {
    std::vector<std::string> Events;
    TFakeQuery Holder(Server.get(), &Events, "holder");
    TFakeQuery Prepared(Server.get(), &Events, "prepared");
    TFakeQuery Own(Server.get(), &Events, "own");
    Holder.Acquire(true);        // proc2, the base process
    Prepared.Acquire(true);
    Prepared.Prepared = true;
    Own.Acquire(false);          // proc3
    Own.Prepared = true;

    Server->StartTransaction();
    Server->Commit();
    EXPECT_FALSE(Server->InTransaction());
    EXPECT_EQ(Events, std::vector<std::string>{"unprepare prepared"});
    EXPECT_EQ(Count("dbclose(proc2)"), 0) << "two queries still hold it";
    // proc1 was the test connection, proc2 the old base and proc3 Own's process, so the new base
    // is proc4. It is created although two queries still hold proc2.
    mvSQLdb::DBPROCESS* NewBase = Server->GetBaseProcess();
    EXPECT_EQ(NewBase, scripted::Process("proc4")) << "a new base process";

    // The second of these releases is the one that closes proc2. The Close that follows must then
    // close only proc3 and proc4.
    Holder.Release();
    Prepared.Release();
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    Server->Close();
    EXPECT_EQ(Count("dbclose(proc2)"), 1);
    EXPECT_EQ(Count("dbclose(proc3)"), 1);
    EXPECT_EQ(Count("dbclose(proc4)"), 1);
}

// Checks that BEGIN and the closing statement go to the same process, and what becomes of it
// afterwards: dbcancel when processes are kept, dbclose when they are not. The dbdead in between
// comes from fetching the base process again for the closing statement.
TEST_F(ScriptedConnection, TransactionsRunOnTheBaseProcess) {
    struct Case {
        const char* Name;
        bool Keep;
        // A pointer to the member function that ends the transaction, so that one loop can run
        // both Commit and RollBack.
        void (TSQLServer::*End)();
        const char* Statement;
    };
    const Case Cases[] = {
        {"commit", false, &TSQLServer::Commit, "COMMIT TRANSACTION"},
        {"rollback", false, &TSQLServer::RollBack, "ROLLBACK TRANSACTION"},
        {"commit keeping the process", true, &TSQLServer::Commit, "COMMIT TRANSACTION"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        scripted::Reset();
        TSQLServer Conn(nullptr);
        Conn.SetKeepConnections(C.Keep);
        Conn.Open();
        Conn.StartTransaction();
        EXPECT_TRUE(Conn.InTransaction());
        (Conn.*C.End)();
        const std::vector<std::string> Base = {
            "dbcmd(proc2, 'BEGIN TRANSACTION')", "dbsqlexec(proc2)", "dbresults(proc2)",
            "dbdead(proc2)", std::string("dbcmd(proc2, '") + C.Statement + "')",
            "dbsqlexec(proc2)", "dbresults(proc2)",
            C.Keep ? "dbcancel(proc2)" : "dbclose(proc2)"};
        // The comparison starts at the first dbcmd, which leaves out the login and the opening of
        // the process.
        EXPECT_EQ(CallsFrom("dbcmd"), Base);
    }
}

// Wrong calls are refused by the component itself, with its own message and without asking the
// server.
TEST_F(ScriptedConnection, TransactionCallsInTheWrongOrderAreRefused) {
    // Returns the text of the exception a call raises. EmvSQLError derives from EDatabaseError, so
    // it has to be caught first; in the other order a server error would pass for the component's
    // own.
    auto MessageOf = [](auto Call) {
        try {
            Call();
        } catch (const EmvSQLError&) {
            return std::string("server error");
        } catch (const host::EDatabaseError& E) {
            return E.Message();
        }
        return std::string("no exception");
    };
    EXPECT_EQ(MessageOf([&] { Server->Commit(); }), "No transaction active.");
    EXPECT_EQ(MessageOf([&] { Server->RollBack(); }), "No transaction active.");
    Server->StartTransaction();
    EXPECT_EQ(MessageOf([&] { Server->StartTransaction(); }),
              "Transaction already started. Must Commit or Rollback before starting new "
              "transaction.");
    // The refused second start must leave the first transaction active.
    EXPECT_TRUE(Server->InTransaction());
}

// After a failing COMMIT the connection asks the server whether the transaction is still open:
// one the server ended (an error that aborts it) must not block StartTransaction until Close.
TEST_F(ScriptedConnection, FailingCommitFollowsTheServersTransactionCount) {
    struct Case {
        const char* Name;
        int TranCount;
        bool Dead;
        bool StillActive;
    };
    const Case Cases[] = {
        {"transaction still open", 1, false, true},
        {"transaction ended by the server", 0, false, false},
        {"process died", 1, true, false},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        scripted::Reset();
        TSQLServer Conn(nullptr);
        // This also opens the connection. The failure is scripted only afterwards, so the BEGIN
        // TRANSACTION succeeds and it is the COMMIT that meets it.
        Conn.StartTransaction();
        scripted::OnCall("dbsqlexec", [] {
            scripted::SendServerMessage(nullptr, 3902, 1, 16,
                                        "The COMMIT TRANSACTION request has no corresponding BEGIN "
                                        "TRANSACTION.");
        });
        scripted::PushReturn("dbsqlexec", mvSQLdb::FAIL);
        // The answer to the question the connection asks after the failure: one row holding the
        // transaction count.
        scripted::TResult Count;
        Count.Columns = {{"", mvSQLdb::SQLINT4, 4}};
        Count.Rows = {{scripted::Int4(C.TranCount)}};
        scripted::PushBatch({Count});
        // In this case the process answers alive before the COMMIT and dead after it. The count of
        // 1 must then not matter, because a transaction cannot outlive its process.
        if (C.Dead) {
            scripted::PushReturn("dbdead", 0);    // GetBaseProcess before the COMMIT
            scripted::PushReturn("dbdead", 1);
        }
        try {
            Conn.Commit();
            ADD_FAILURE() << "no exception";
        } catch (const EmvSQLError& E) {
            // Asking for the count is a further exchange with the server, and a successful return
            // code clears the pending error. The COMMIT's error has to come through that unharmed.
            EXPECT_EQ(E.ErrorCode(), 3902) << "the COMMIT's own error is raised";
            EXPECT_EQ(LastMsgNo(), 3902) << "and stays pending";
        }
        EXPECT_EQ(Conn.InTransaction(), C.StillActive);
        // Uses the connection in the state it claims: RollBack raises when no transaction is
        // active and StartTransaction raises when one is, so a wrong flag fails here as well.
        if (C.StillActive)
            Conn.RollBack();
        else
            Conn.StartTransaction();
    }
}

// A name is '#', the connection's name and a six-digit count, at most 1 + 23 + 6 = 30 characters.
// A name of 23 characters is used whole; a longer one is cut to 21 and followed by the first two
// characters of the database name, so 'abc' gives 'ab'. With no database name the result is just
// shorter, 28 characters.
TEST_F(ScriptedConnection, ProcedureNamesCountPerConnection) {
    struct Case {
        const char* Name;
        const char* Database;
        std::vector<std::string> Expected;
    };
    const Case Cases[] = {
        {"Conn1", "pubs", {"#Conn1000001", "#Conn1000002"}},
        {"", "pubs", {"#NoName000001"}},
        {"A23456789012345678901234567890", "abc", {"#A23456789012345678901ab000001"}},
        {"A2345678901234567890123", "abc", {"#A2345678901234567890123000001"}},
        {"A23456789012345678901234", "abc", {"#A23456789012345678901ab000001"}},
        {"A23456789012345678901234", "", {"#A23456789012345678901000001"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A new connection for each case starts the count again at 000001. Only the first case
        // asks twice, to see it advance.
        TSQLServer Conn(nullptr);
        Conn.SetName(C.Name);
        Conn.SetDataBaseName(C.Database);
        for (const std::string& Expected : C.Expected)
            EXPECT_EQ(Conn.GetProcname(), Expected);
    }
    // A two-letter database name is used in full: 1 + 21 + 2 + 6 again makes 30.
    TSQLServer Conn(nullptr);
    Conn.SetName("A23456789012345678901234567890");
    Conn.SetDataBaseName("ab");
    EXPECT_EQ(Conn.GetProcname().size(), 30u);
}

}  // namespace
