// Writing posted edits, inserts and deletes to the local server through the statements
// generated from UpdateParams: the row on the server changes (read back by a second query),
// the where clause finds the row by the values it was read with (NULL, milliseconds,
// floats), each UpdateMode decides which concurrent change makes the write miss, and every
// failure leaves the record in its edit state and the cache as it was.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "components/SQLUpdate.h"
#include "components/ServerErrors.h"
#include "components/UpdateParams.h"
#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// The tests share one table, upd, which is built once for the suite, so they also depend on what
// earlier tests left in its rows. A test takes a query on one row from OpenRow, edits and posts
// through it, and reads the server back with ServerB, whose fresh query cannot see the first one's
// cache. Exec stands in for another session, and its result is used as the number of rows a
// statement matched. Tests that work on row 1 leave it on the server under a = 1, because the next
// OpenRow(1) has to find it.
class LocalUpdate : public LocalQuery {
protected:
    // A static SetUpTestSuite in a derived fixture hides the one of its base, so the base version
    // has to be called by name. It runs once, before the first test, not before each of them.
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table upd (a int not null, b varchar(20) null, c varchar(20) null, "
             "d datetime null, f float null)");
        // The index makes a second row with a = 1 fail with error 2601, the code the duplicate key
        // test expects; without it that insert would succeed.
        Exec("create unique index upd_a on upd (a)");
        // Row 1 carries the values that are hard to match: a datetime with milliseconds, and 0.1,
        // which has no exact binary form.
        Exec("insert into upd values (1, 'x', 'y', '20240131 14:05:09.123', 0.1)");
        // Row 2 is NULL in every column but its key, so its old values can be matched only with a
        // NULL test and not with an equals sign.
        Exec("insert into upd values (2, null, null, null, null)");
        // Rows 10 to 15 serve the six update mode cases, one each; row 12 is written again by the
        // test without a table name.
        for (int A = 10; A <= 15; ++A)
            Exec("insert into upd values (" + std::to_string(A) + ", 'b', 'c', null, null)");
        // The LocalEdit test deletes row 20, so no other test may rely on it.
        Exec("insert into upd values (20, 'b', 'c', null, null)");
        Exec("insert into upd values (21, 'b', 'c', null, null)");
    }

    // The row whose a is A, every row read, written back to upd with key a.
    static std::unique_ptr<TRowfeed> OpenRow(int A, TUpdateMode Mode = upWhereChanged) {
        auto Q = NewQuery("select a, b, c, d, f from upd where a = " + std::to_string(A));
        TUpdateParams P;
        P.KeyFields()->SetText("a");
        // The key is listed as an update field too: the insert test sets a to 100 and then looks
        // for the row on the server under that value.
        P.UpdateFields()->SetText("a\nb\nc\nd\nf");
        P.SetTableName("upd");
        P.SetUpdateMode(Mode);
        Q->SetUpdateParams(&P);
        Q->Open();
        // The index on a allows one row at most, so the cache starts with a single record. The
        // counts of 1 and 2 in the insert and duplicate key tests build on that.
        Q->Last();
        return Q;
    }

    // b of the row whose a is A on the server; "<none>" when there is no such row.
    static std::string ServerB(int A) {
        auto Check = NewQuery("select b from upd where a = " + std::to_string(A));
        Check->Open();
        if (Check->IsEmpty())
            return "<none>";
        // NULL gets a marker of its own, so that the blank string test can tell it from an empty
        // string.
        return Check->FieldByName("b")->IsNull() ? "<null>" : Check->FieldByName("b")->AsString();
    }

    // Reads the query's own current record, the counterpart of ServerB. During an edit this is the
    // value not yet posted.
    static std::string B(TRowfeed& Q) { return Q.FieldByName("b")->AsString(); }
};

TEST_F(LocalUpdate, APostedEditReachesTheServerTrimmed) {
    auto Q = OpenRow(1);
    Q->Edit();
    // Blanks are cut on both sides: "  edited " arrives as "edited".
    Q->FieldByName("b")->SetAsString("  edited ");
    Q->Post();
    EXPECT_EQ(ServerB(1), "edited");
    // The cache has to hold the trimmed text too, since a later edit of b compares this old value
    // with the server's.
    EXPECT_EQ(B(*Q), "edited");

    // An update without a column to set would not be valid SQL, so an unchanged record must post
    // without a statement.
    Q->Edit();
    Q->Post();
    EXPECT_EQ(Q->State(), host::dsBrowse) << "nothing changed: nothing sent, no failure";
}

TEST_F(LocalUpdate, TheWhereClauseFindsNullsMillisecondsAndFloats) {
    // With upWhereAll the old values of b, c, d and f join the key in the condition, and here all
    // four are NULL.
    auto Nulls = OpenRow(2, upWhereAll);
    Nulls->Edit();
    Nulls->FieldByName("b")->SetAsString("was null");
    Nulls->Post();
    EXPECT_EQ(ServerB(2), "was null");

    // If the datetime lost its .123 or the float were rounded on its way into the statement, the
    // condition would match no row and Post would throw.
    auto Exact = OpenRow(1, upWhereAll);
    Exact->Edit();
    Exact->FieldByName("c")->SetAsString("z");
    Exact->Post();
    // ServerB reads only b, so the change to c needs a query of its own.
    auto Check = NewQuery("select c from upd where a = 1");
    Check->Open();
    EXPECT_EQ(Check->FieldByName("c")->AsString(), "z");
}

// Another session changes one column after the row was read; the mode decides whether the
// write still finds the row.
TEST_F(LocalUpdate, UpdateModeDecidesWhichConcurrentChangeMakesTheWriteMiss) {
    // Concurrent names the column the other session changes; Found tells whether the update still
    // matches the row afterwards.
    struct Case {
        TUpdateMode Mode;
        const char* Concurrent;
        bool Found;
    };
    // The edit itself changes only b. A foreign change to c is therefore noticed by upWhereAll
    // alone, while one to b is also noticed by upWhereChanged. upWhereKeyOnly compares just a and
    // overwrites either.
    const Case Cases[] = {
        {upWhereKeyOnly, "c", true}, {upWhereChanged, "c", true}, {upWhereAll, "c", false},
        {upWhereKeyOnly, "b", true}, {upWhereChanged, "b", false}, {upWhereAll, "b", false},
    };
    int A = 10;
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Mode) + " " + C.Concurrent);
        auto Q = OpenRow(A, C.Mode);
        // This has to come after OpenRow and before Post: the cache still holds 'b' and 'c' as old
        // values while the server already has 'other' in one of them.
        Exec(std::string("update upd set ") + C.Concurrent + " = 'other' where a = " + std::to_string(A));
        Q->Edit();
        Q->FieldByName("b")->SetAsString("mine");
        if (C.Found) {
            Q->Post();
            EXPECT_EQ(ServerB(A), "mine");
        } else {
            try {
                Q->Post();
                ADD_FAILURE() << "the write found no row and must fail";
            } catch (const host::EDatabaseError& E) {
                // The thrown text is searched for the message instead of compared with it, so it
                // may carry more than that.
                EXPECT_NE(std::string(E.what()).find(mvSQLConst::SUpdateFailed), std::string::npos) << E.what();
            }
            EXPECT_EQ(Q->State(), host::dsEdit);
            EXPECT_EQ(B(*Q), "mine");
            // Cancel returns to the value read at the start, "b". Even when the other session
            // wrote 'other' into b, the row is not read again.
            Q->Cancel();
            EXPECT_EQ(B(*Q), "b") << "the cache keeps the row as read";
        }
        // The next case gets an untouched row, so a write of this one cannot influence it.
        ++A;
    }
}

TEST_F(LocalUpdate, OnUpdateErrorDecidesBetweenSilentAbortAndTheError) {
    for (const host::TDataAction Answer : {host::daAbort, host::daFail, host::daRetry}) {
        SCOPED_TRACE(static_cast<int>(Answer));
        auto Q = OpenRow(1);
        std::string Seen;
        // The handler runs before the exception leaves Post, and the action it sets picks the
        // type: daAbort turns the error into EAbort, daFail and daRetry both end in the database
        // error.
        Q->OnUpdateError = [&](host::TDataSet&, host::EDatabaseError& E, host::TDataAction& Action) {
            Seen = E.what();
            Action = Answer;
        };
        // Moving the key to 91 makes the update for a = 1 match nothing while the row itself
        // survives.
        Exec("update upd set a = 91 where a = 1");
        Q->Edit();
        Q->FieldByName("b")->SetAsString("lost");
        if (Answer == host::daAbort)
            EXPECT_THROW(Q->Post(), host::EAbort);
        else
            EXPECT_THROW(Q->Post(), host::EDatabaseError);
        EXPECT_EQ(Seen, mvSQLConst::SUpdateFailed);
        EXPECT_EQ(Q->State(), host::dsEdit);
        // The key goes back before the next round, whose OpenRow(1) would otherwise find no row.
        Exec("update upd set a = 1 where a = 91");
    }
}

TEST_F(LocalUpdate, InsertAndDeleteWriteTheRowAndTheCacheFollows) {
    auto Q = OpenRow(1);
    Q->Append();
    Q->FieldByName("a")->SetAsInteger(100);
    Q->FieldByName("b")->SetAsString("new");
    Q->Post();
    EXPECT_EQ(ServerB(100), "new");
    EXPECT_EQ(Q->CachedRecordCount(), 2);

    // The values go to the fields in select order, a and then b. The record is posted at once,
    // without a separate Post.
    Q->AppendRecord({host::Variant(101), host::Variant("direct")});
    EXPECT_EQ(ServerB(101), "direct");

    // Delete takes the current record, which is the one appended last. The cache goes from 1, 100,
    // 101 to 1, 100 and then to 1 alone, and the server loses both added rows for the tests that
    // follow.
    Q->Delete();
    EXPECT_EQ(ServerB(101), "<none>");
    EXPECT_EQ(Q->FieldByName("a")->AsInteger(), 100) << "the new last is current";
    Q->Delete();
    EXPECT_EQ(ServerB(100), "<none>");
    EXPECT_EQ(Q->CachedRecordCount(), 1);
    EXPECT_EQ(Q->FieldByName("a")->AsInteger(), 1);
}

TEST_F(LocalUpdate, ADuplicateKeyFailsUnlessOnDuplicateKeyAborts) {
    auto Q = OpenRow(1);
    Q->Append();
    Q->FieldByName("a")->SetAsInteger(1);
    try {
        Q->Post();
        ADD_FAILURE() << "a duplicate key must fail";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 2601);
    }
    // The refused record stays open for insertion and is not counted in the cache, so the same
    // record can be posted again below.
    EXPECT_EQ(Q->State(), host::dsInsert);
    EXPECT_EQ(Q->CachedRecordCount(), 1);

    host::TDataAction Answer = host::daFail;
    // Answer is captured by reference, so changing the variable later changes the handler's reply
    // without installing it again.
    Q->OnDuplicateKey = [&](host::TDataSet&, host::EDatabaseError&, host::TDataAction& Action) { Action = Answer; };
    EXPECT_THROW(Q->Post(), EmvSQLError);
    EXPECT_EQ(Q->CachedRecordCount(), 1);

    Answer = host::daAbort;
    // For a duplicate key daAbort lets Post return normally, unlike OnUpdateError, where the same
    // answer raises EAbort.
    Q->Post();
    EXPECT_EQ(Q->State(), host::dsBrowse);
    EXPECT_EQ(Q->CachedRecordCount(), 2) << "kept in the cache only";
    // Setting c to itself changes no data; the statement serves only to count the rows with a = 1.
    EXPECT_EQ(Exec("update upd set c = c where a = 1"), 1) << "the server still has one row";
}

// An update object must have the statement for the change.
TEST_F(LocalUpdate, WritingThroughAnUpdateObjectNeedsItsStatement) {
    auto Q = OpenRow(1);
    // The update object is given no statement at all, so both the edit and the delete below must
    // fail. Being declared after Q, it is also destroyed before Q.
    TSQLUpdate Update(nullptr);
    Q->SetUpdateObject(&Update);
    Q->Edit();
    Q->FieldByName("b")->SetAsString("lost");
    try {
        Q->Post();
        ADD_FAILURE() << "an update object without a modify statement";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(std::string(E.what()).find(mvSQLConst::SNoStatement), std::string::npos) << E.what();
    }
    EXPECT_EQ(Q->State(), host::dsEdit);
    Q->Cancel();
    EXPECT_THROW(Q->Delete(), host::EDatabaseError);
    EXPECT_EQ(Q->CachedRecordCount(), 1);
    // The query is detached while both objects are still alive.
    Q->SetUpdateObject(nullptr);
    EXPECT_NE(ServerB(1), "lost");
}

TEST_F(LocalUpdate, LocalEditKeepsPostsFromTheServerButNotDeletes) {
    auto Q = OpenRow(20);
    Q->SetOptions(TOption{LocalEdit});
    Q->Edit();
    Q->FieldByName("b")->SetAsString("local");
    Q->Post();
    EXPECT_EQ(ServerB(20), "b");
    // By now the cache holds "local" and the server "b", yet the delete still finds its row.
    Q->Delete();
    EXPECT_EQ(ServerB(20), "<none>");
    EXPECT_TRUE(Q->IsEmpty());
}

TEST_F(LocalUpdate, ABlankStringIsWrittenAsNullWithConvertBlankToNull) {
    auto Q = OpenRow(21);
    Q->SetOptions(TOption{ConvertBlankToNull});
    Q->Edit();
    // Three blanks are trimmed to nothing, and the option turns that into NULL both on the server
    // and in the cache.
    Q->FieldByName("b")->SetAsString("   ");
    Q->Post();
    EXPECT_EQ(ServerB(21), "<null>");
    EXPECT_TRUE(Q->FieldByName("b")->IsNull());
}

// A required string blanked to NULL is a missing value: the post stops with the package's
// message before anything reaches the server.
TEST_F(LocalUpdate, ARequiredStringBlankedToNullIsRefusedBeforeWriting) {
    Exec("create table req (k int not null, name varchar(10) not null)");
    Exec("insert into req values (1, 'kept')");
    auto Q = NewQuery("select k, name from req");
    TUpdateParams P;
    P.KeyFields()->SetText("k");
    P.UpdateFields()->SetText("name");
    P.SetTableName("req");
    Q->SetUpdateParams(&P);
    Q->SetOptions(TOption{ConvertBlankToNull});
    Q->Open();
    Q->Edit();
    Q->FieldByName("name")->SetAsString("   ");
    try {
        Q->Post();
        ADD_FAILURE() << "posted a NULL into a required field";
    } catch (const EmvSQLError& E) {
        ADD_FAILURE() << "the server was asked: " << E.Message();
    } catch (const host::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Field 'name' is required");
    }
    EXPECT_EQ(Q->State(), host::dsEdit);
    Q->Cancel();
    auto Check = NewQuery("select name from req");
    Check->Open();
    EXPECT_EQ(Check->FieldByName("name")->AsString(), "kept");
}

// True is written as 1, so a where clause with a bit column's old value finds its row, and a
// bit set to true reads back as 1.
TEST_F(LocalUpdate, BitValuesAreWrittenAsOneAndZero) {
    Exec("create table flags (k int not null, b bit not null, v varchar(10) null)");
    Exec("insert into flags values (1, 1, 'x')");
    Exec("insert into flags values (2, 0, 'y')");
    for (int K : {1, 2}) {
        SCOPED_TRACE(K);
        auto Q = NewQuery("select k, b, v from flags where k = " + std::to_string(K));
        TUpdateParams P;
        P.KeyFields()->SetText("k");
        P.UpdateFields()->SetText("b\nv");
        P.SetTableName("flags");
        // The old bit value becomes part of the condition, so a wrongly written true or false
        // would make the update miss.
        P.SetUpdateMode(upWhereAll);
        Q->SetUpdateParams(&P);
        Q->Open();
        Q->Edit();
        // Each row is flipped: k = 1 goes from 1 to 0 and k = 2 from 0 to 1. Both directions are
        // thus used as old and as new value.
        Q->FieldByName("b")->SetAsBoolean(!Q->FieldByName("b")->AsBoolean());
        Q->FieldByName("v")->SetAsString("edited");
        Q->Post();
    }
    auto Check = NewQuery("select k from flags where v = 'edited' and b = 1");
    Check->Open();
    EXPECT_EQ(Check->FieldByName("k")->AsInteger(), 2);
    // Moving on must hit the end, which proves that k = 2 is the only edited row with b = 1.
    Check->Next();
    EXPECT_TRUE(Check->Eof());
    EXPECT_EQ(Exec("update flags set v = v where v = 'edited' and b = 0"), 1);
}

// Without key fields the key-only where clause has no condition: the server refuses the
// statement rather than every row being changed.
TEST_F(LocalUpdate, AWhereClauseWithoutConditionsIsRefusedByTheServer) {
    auto Q = OpenRow(21, upWhereKeyOnly);
    // The key list is emptied on the query's own parameters after opening, and the next post
    // already works without it.
    Q->UpdateParams()->KeyFields()->Clear();
    Q->Edit();
    Q->FieldByName("c")->SetAsString("everywhere");
    EXPECT_THROW(Q->Post(), EmvSQLError);
    EXPECT_EQ(Q->State(), host::dsEdit);
    EXPECT_EQ(Exec("update upd set c = c where c = 'everywhere'"), 0);
}

TEST_F(LocalUpdate, DefaultExpressionsWinOverOnNewRecord) {
    auto Q = OpenRow(1);
    Q->SetOptions(TOption{LocalEdit});
    Q->FieldByName("c")->SetDefaultExpression("0");
    // The handler fills both b and c, but only c has a default expression. c ends as "0" and b
    // keeps "handler", so the default is applied after the handler.
    Q->OnNewRecord = [](host::TDataSet& D) {
        D.FieldByName("b")->SetAsString("handler");
        D.FieldByName("c")->SetAsString("handler");
    };
    Q->Append();
    EXPECT_EQ(B(*Q), "handler");
    EXPECT_EQ(Q->FieldByName("c")->AsString(), "0");
    Q->Cancel();
}

}  // namespace

namespace {

// Without a TableName the one table of the FROM list is written; two tables leave it open,
// and the post fails with the record still in its edit.
TEST_F(LocalUpdate, WithoutTableNameTheOneTableOfTheTextIsWritten) {
    for (const bool OneTable : {true, false}) {
        SCOPED_TRACE(OneTable);
        // The second text names upd twice, as u and v. It returns the same single row, but two
        // entries in the FROM list are enough to leave the target open.
        auto Q = NewQuery(OneTable ? "select a, b from upd where a = 12"
                                   : "select u.a, u.b from upd u, upd v where u.a = 12 and v.a = u.a");
        TUpdateParams P;
        P.KeyFields()->SetText("a");
        P.UpdateFields()->SetText("b");
        Q->SetUpdateParams(&P);
        Q->Open();
        Q->Edit();
        Q->FieldByName("b")->SetAsString(OneTable ? "resolved" : "lost");
        if (OneTable) {
            Q->Post();
            EXPECT_EQ(ServerB(12), "resolved");
        } else {
            try {
                Q->Post();
                ADD_FAILURE() << "two tables to choose from";
            } catch (const host::EDatabaseError& E) {
                EXPECT_NE(std::string(E.what()).find(mvSQLConst::SUnableToResolveName), std::string::npos) << E.what();
            }
            EXPECT_EQ(Q->State(), host::dsEdit);
            // The value comes from the first round, so the case with one table has to run before
            // the other.
            EXPECT_EQ(ServerB(12), "resolved");
        }
    }
}

}  // namespace
