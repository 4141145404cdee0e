// Executing against the local server: batches of several statements, affected-row counts,
// errors of a later statement, statements that cannot be opened, which process a query's
// statements and opens run on, parameters, and old and new values during an edit.
#include "tests/query/LocalFixture.h"

#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

#include <functional>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

class LocalExecute : public LocalQuery {
protected:
    void SetUp() override {
        Exec("create table items (id int not null, name varchar(20) null, qty int null)");
        for (int I = 1; I <= 5; ++I)
            Exec("insert into items values (" + std::to_string(I) + ", 'item " + std::to_string(I) + "', 0)");
    }
    void TearDown() override { Exec("drop table items"); }
};

TEST_F(LocalExecute, ExecSQLCountsAffectedRowsAndLeavesNoCursor) {
    auto Q = NewQuery("update items set qty = 1 where id <= 3");
    Q->ExecSQL();
    EXPECT_EQ(Q->RowsAffected(), 3);
    EXPECT_FALSE(Q->CursorOpen());
    EXPECT_FALSE(Q->Active());

    // Statements without a row count add nothing.
    EXPECT_EQ(Exec("create table scratch (a int null); insert into scratch values (1);"
                   " insert into scratch values (2); drop table scratch"),
              2);
}

// Rows nobody will read never block the shared process: those of an executed select, and
// the later results of a fully cached open's batch.
TEST_F(LocalExecute, ResultsLeftUnreadDoNotBlockTheSharedProcess) {
    auto Q = NewQuery("select id from items");
    Q->ExecSQL();
    EXPECT_TRUE(Q->CursorOpen());
    EXPECT_EQ(Exec("update items set qty = 2 where id = 1"), 1);

    auto Cached = NewQuery("select qty from items where id = 1\r\nselect id from items");
    Cached->SetCacheAllRecords(true);
    Cached->Open();
    EXPECT_EQ(Cached->FieldByName("qty")->AsInteger(), 2);
    EXPECT_EQ(Exec("update items set qty = 3 where id = 1"), 1);
}

// Closing a query that still has rows and results to read on the shared base process gives
// the process back clean: the statements after it run there at once.
TEST_F(LocalExecute, ClosingWithRowsPendingLeavesTheSharedProcessUsable) {
    auto Q = NewQuery("select a.id from items a, items b, items c\r\nselect id from items");
    Q->ExecSQL();
    ASSERT_TRUE(Q->CursorOpen());
    Q->Close();
    EXPECT_EQ(Exec("update items set qty = 4 where id = 1"), 1);
    auto Cached = NewQuery("select qty from items where id = 1");
    Cached->SetCacheAllRecords(true);
    Cached->Open();
    EXPECT_EQ(Cached->FieldByName("qty")->AsInteger(), 4);
}

TEST_F(LocalExecute, AnUpdateFollowedByASelectInOneBatch) {
    auto Q = NewQuery("update items set qty = qty + 5 where id in (2, 4)\r\nselect id, qty from items order by id");
    Q->Open();
    EXPECT_EQ(Q->RowsAffected(), 2);
    EXPECT_TRUE(Q->CursorOpen());
    Q->Next();
    EXPECT_EQ(Q->FieldByName("id")->AsInteger(), 2);
    EXPECT_EQ(Q->FieldByName("qty")->AsInteger(), 5);
}

TEST_F(LocalExecute, ALaterFailingStatementIsReportedOnceTheBatchIsWalked) {
    auto Q = NewQuery("update items set qty = 7 where id = 1\r\ninsert into nowhere values (1)\r\n"
                      "update items set qty = 8 where id = 2");
    try {
        Q->ExecSQL();
        FAIL() << "no error raised";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 208);
        EXPECT_EQ(E.Message().substr(0, 1), "\r");
        EXPECT_NE(E.Message().find("nowhere"), std::string::npos) << E.Message();
    }
    auto Check = NewQuery("select qty from items where id = 2");
    Check->Open();
    EXPECT_EQ(Check->FieldByName("qty")->AsInteger(), 8) << "the statement after the failure ran";
}

// A statement without a result set cannot be browsed: Open runs it, says so and leaves the
// dataset closed, so that moving or editing reports a closed dataset instead of reaching for
// records that are not there.
TEST_F(LocalExecute, OpeningAStatementWithoutAResultSetIsRefused) {
    struct Case {
        const char* Sql;
        bool CacheAll;
        int Affected;
    };
    const Case Cases[] = {
        {"update items set qty = 7 where id = 1", false, 1},
        {"update items set qty = 7 where id = 2\r\ndelete from items where id = 5", true, 2},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Sql);
        auto Q = NewQuery(C.Sql);
        Q->SetCacheAllRecords(C.CacheAll);
        try {
            Q->Open();
            ADD_FAILURE() << "opened without a result set";
        } catch (const ENoResultSet& E) {
            EXPECT_EQ(E.Message(), "Query1: The statement returns no result set; run it with ExecSQL");
        }
        EXPECT_FALSE(Q->Active());
        EXPECT_EQ(Q->Process(), nullptr);
        EXPECT_EQ(Q->RowsAffected(), C.Affected);
        const std::function<void()> Uses[] = {[&] { Q->First(); }, [&] { Q->Last(); }, [&] { Q->Edit(); },
                                              [&] { Q->Insert(); }, [&] { Q->Append(); }};
        for (const auto& Use : Uses)
            EXPECT_THROW(Use(), host::EDatabaseError);
    }
}

// One query for a statement and then an open (the text changed between them): the open
// browses on a process of its own, so its pending rows never block the connection's other
// statements, also when the connection keeps processes, and also prepared (its procedure is
// made on the process it runs on).
TEST_F(LocalExecute, AnOpenAfterExecSQLBrowsesOnAProcessOfItsOwn) {
    struct Case {
        const char* What;
        bool Keep;
        bool Prepare;
    };
    const Case Cases[] = {
        {"processes closed", false, false},
        {"processes kept", true, false},
        {"prepared", false, true},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        Conn->SetKeepConnections(C.Keep);
        auto Q = NewQuery("update items set qty = 1 where id = 1");
        Q->ExecSQL();
        Q->SQL()->SetText("select id from items order by id");
        if (C.Prepare)
            Q->Prepare();
        Q->Open();
        EXPECT_EQ(Q->Prepared(), C.Prepare);
        ASSERT_FALSE(Q->AllFetched());
        EXPECT_EQ(Exec("update items set qty = 2 where id = 2"), 1);
        Q->Last();
        EXPECT_EQ(Q->FieldByName("id")->AsInteger(), 5);
    }
    Conn->SetKeepConnections(false);
}

// A query's statements run in the transaction the user started last: the base process of
// an earlier, committed transaction is not kept by the query, prepared or not.
TEST_F(LocalExecute, AQuerysStatementsRunInTheTransactionStartedLast) {
    for (bool Prepare : {false, true}) {
        SCOPED_TRACE(Prepare ? "prepared" : "not prepared");
        auto Q = NewQuery("update items set qty = 1 where id = 1");
        if (Prepare)
            Q->Prepare();
        Conn->StartTransaction();
        Q->ExecSQL();
        Conn->Commit();
        Conn->StartTransaction();
        Q->SQL()->SetText("update items set qty = 2 where id = 1");
        Q->ExecSQL();
        Conn->RollBack();
        auto Check = NewQuery("select qty from items where id = 1");
        Check->Open();
        EXPECT_EQ(Check->FieldByName("qty")->AsInteger(), 1) << "the rolled back change is gone";
    }
}

TEST_F(LocalExecute, AParameterisedQuery) {
    auto Q = NewQuery("select id, name from items where id = :id or name = :name order by id");
    ASSERT_EQ(Q->Params()->Count(), 2);
    Q->ParamByName("id")->SetAsInteger(2);
    Q->ParamByName("name")->SetAsString("item 4");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("name")->AsString(), "item 2");
    Q->Next();
    EXPECT_EQ(Q->FieldByName("id")->AsInteger(), 4);
    Q->Next();
    EXPECT_TRUE(Q->Eof());
}

TEST_F(LocalExecute, OldAndNewValuesDuringAnEdit) {
    auto Q = NewQuery("select id, name, qty from items order by id");
    Q->SetOptions({LocalEdit});
    Q->Open();
    Q->Next();
    Q->Edit();
    host::TField* Name = Q->FieldByName("name");
    host::TField* Qty = Q->FieldByName("qty");
    Name->SetAsString("changed");
    Qty->Clear();
    EXPECT_EQ(Name->AsString(), "changed");
    EXPECT_EQ(Name->NewValue().AsString(), "changed");
    EXPECT_EQ(Name->OldValue().AsString(), "item 2");
    EXPECT_TRUE(Qty->IsNull());
    EXPECT_EQ(Qty->OldValue().AsInteger(), 0);
    Q->Cancel();
    EXPECT_EQ(Name->AsString(), "item 2");
}

TEST_F(LocalExecute, WritesOutsideEditModeOrIntoReadOnlyFieldsAreRefused) {
    auto Q = NewQuery("select id, qty from items order by id");
    Q->SetOptions({LocalEdit});
    Q->Open();
    host::TField* Qty = Q->FieldByName("qty");
    EXPECT_THROW(Qty->SetAsInteger(3), host::EDatabaseError);
    Qty->SetReadOnly(true);
    Q->Edit();
    try {
        Qty->SetAsInteger(3);
        FAIL() << "no error raised";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(E.Message().find("Field 'qty' is read-only"), std::string::npos) << E.Message();
    }
    EXPECT_EQ(Qty->AsInteger(), 0);
    Q->Cancel();
}

}  // namespace
