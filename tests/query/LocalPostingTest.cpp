// Posting, inserting and deleting against a result of the local server. With LocalEdit the
// cache takes every change and keeps it across navigation while the server's rows stay as
// they were; a change that cannot be written to the server (no table named) fails and leaves
// the record and the cache untouched. Searching the rows is refused.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

#include <vector>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Changes a five-row result in the cache and checks that the server's table keeps its rows, which
// is what lets the tests share one table. OpenFive gives a query that keeps changes local, GoTo
// sets a starting row, Walk lists the order after a change, and ServerText reads a row through a
// separate query. GoTo counts from the first row, so it fits while n still equals the position;
// Walk ends on the last record, which is where a following insert or delete works.
class LocalPosting : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table posting (n int not null, s varchar(20) null)");
        for (int I = 1; I <= 5; ++I)
            Exec("insert into posting values (" + std::to_string(I) + ", 'row " + std::to_string(I) + "')");
    }

    // A query over the five rows; LocalEdit without update parameters when Local.
    static std::unique_ptr<TRowfeed> OpenFive(bool Local) {
        auto Q = NewQuery("select n, s from posting order by n");
        if (Local) {
            // Dropping the update parameters matters as much as the option: while they are present
            // a delete goes the server's way even with LocalEdit, as
            // DeleteWithUpdateParamsWritesEvenWithLocalEdit shows.
            Q->SetOptions(TOption{LocalEdit});
            Q->SetUpdateParams(nullptr);
        }
        Q->Open();
        return Q;
    }

    static int N(TRowfeed& Q) { return Q.FieldByName("n")->AsInteger(); }

    // The n of every record, walked from the first.
    static std::vector<int> Walk(TRowfeed& Q) {
        std::vector<int> Result;
        for (Q.First(); !Q.Eof(); Q.Next())
            Result.push_back(N(Q));
        return Result;
    }

    static std::string ServerText(int Row) {
        auto Check = NewQuery("select s from posting where n = " + std::to_string(Row));
        Check->Open();
        return Check->FieldByName("s")->AsString();
    }

    static void GoTo(TRowfeed& Q, int Row) {
        Q.First();
        Q.MoveBy(Row - 1);
        ASSERT_EQ(N(Q), Row);
    }
};

TEST_F(LocalPosting, LocalEditKeepsAPostedEditInTheCacheOnly) {
    auto Q = OpenFive(true);
    GoTo(*Q, 2);
    Q->Edit();
    Q->FieldByName("s")->SetAsString(" \tchanged  ");
    Q->Post();
    EXPECT_EQ(Q->State(), host::dsBrowse);
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "changed") << "blanks and controls trimmed";

    // Leaving the record and coming back makes sure the text is read from the cache and not from
    // the buffer that was edited.
    Q->Last();
    Q->First();
    Q->Next();
    EXPECT_EQ(N(*Q), 2);
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "changed");
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ServerText(2), "row 2");
}

TEST_F(LocalPosting, BlankStringsBecomeNullOnlyWithConvertBlankToNull) {
    for (const bool Convert : {false, true}) {
        SCOPED_TRACE(Convert ? "ConvertBlankToNull" : "plain");
        auto Q = OpenFive(true);
        if (Convert)
            Q->SetOptions(TOption{LocalEdit, ConvertBlankToNull});
        Q->Edit();
        Q->FieldByName("s")->SetAsString("   ");
        Q->Post();
        Q->Next();
        Q->First();
        // AsString gives an empty string in both runs, so IsNull alone tells the trimmed blank
        // from a NULL.
        EXPECT_EQ(Q->FieldByName("s")->IsNull(), Convert);
        EXPECT_EQ(Q->FieldByName("s")->AsString(), "");
    }
}

TEST_F(LocalPosting, AppendReadsTheRestAndAddsAfterTheLastRow) {
    auto Q = OpenFive(true);
    // Rows must still be unread here, or the test would not show that Append reads them and puts
    // the new one behind all five.
    ASSERT_FALSE(Q->AllFetched());
    Q->Append();
    Q->FieldByName("n")->SetAsInteger(6);
    Q->Post();
    EXPECT_EQ(N(*Q), 6);
    EXPECT_TRUE(Q->AllFetched());
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(Q->RecordCount(), 6);
    Q->Last();
    EXPECT_EQ(N(*Q), 6);
    EXPECT_TRUE(Q->FieldByName("s")->IsNull());
}

TEST_F(LocalPosting, InsertTakesTheCurrentPosition) {
    auto Q = OpenFive(true);
    GoTo(*Q, 3);
    Q->Insert();
    Q->FieldByName("n")->SetAsInteger(99);
    Q->Post();
    EXPECT_EQ(N(*Q), 99);
    Q->Next();
    EXPECT_EQ(N(*Q), 3);
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 99, 3, 4, 5}));

    // Walk left the cursor on 5, so 98 goes in before it; after the next walk AppendRecord puts 97
    // behind it.
    Q->InsertRecord({host::Variant(98)});
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 99, 3, 4, 98, 5}));
    Q->AppendRecord({host::Variant(97)});
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 99, 3, 4, 98, 5, 97}));
}

TEST_F(LocalPosting, DeleteMovesToTheNextOrToTheNewLast) {
    auto Q = OpenFive(true);
    GoTo(*Q, 3);
    ASSERT_EQ(Q->CachedRecordCount(), 3);
    Q->Delete();
    EXPECT_EQ(N(*Q), 4) << "the next record, read from the server";
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 4, 5}));

    // From 1, 2, 4, 5 this deletes 4, which makes 5 current, then 5, which has no successor, so
    // the cursor falls back to 2.
    Q->Last();
    Q->Prior();
    Q->Delete();
    EXPECT_EQ(N(*Q), 5) << "the record after the deleted one, now the last";
    Q->Delete();
    EXPECT_EQ(N(*Q), 2) << "deleting the last makes the new last current";
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2}));
    Q->First();
    Q->Delete();
    Q->Delete();
    EXPECT_TRUE(Q->IsEmpty());
    EXPECT_EQ(ServerText(3), "row 3");
}

TEST_F(LocalPosting, DeletingTheLastRowBeforeTheEndIsSeenMakesTheNewLastCurrent) {
    auto Q = OpenFive(true);
    GoTo(*Q, 5);
    // Five rows are read, but it takes one more read to learn that there is no sixth, so Delete
    // has to look for a next row, find none and fall back to 4.
    ASSERT_FALSE(Q->AllFetched());
    Q->Delete();
    EXPECT_EQ(N(*Q), 4);
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 3, 4}));
}

// The FROM list written without blanks around FROM names no table to write to.
TEST_F(LocalPosting, WithoutATableAWriteFailsAndChangesNothing) {
    auto Q = NewQuery("select n, s from[posting] order by n");
    Q->Open();
    GoTo(*Q, 2);
    Q->Edit();
    Q->FieldByName("s")->SetAsString("lost");
    try {
        Q->Post();
        ADD_FAILURE() << "nothing names the table to write to";
    } catch (const host::EDatabaseError& E) {
        EXPECT_NE(std::string(E.what()).find(mvSQLConst::SUnableToResolveName), std::string::npos) << E.what();
    }
    // A failed post stays in the edit state with its text, so a caller can post again or has to
    // Cancel.
    EXPECT_EQ(Q->State(), host::dsEdit);
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "lost") << "the edit is still there to retry";
    Q->Cancel();
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "row 2");

    Q->Append();
    Q->FieldByName("n")->SetAsInteger(6);
    EXPECT_THROW(Q->Post(), host::EDatabaseError);
    EXPECT_EQ(Q->State(), host::dsInsert);
    Q->Cancel();
    // AppendRecord inserts and posts in one call; no Cancel follows, and the move and the walk
    // below show that no half-made record stays behind.
    EXPECT_THROW(Q->AppendRecord({host::Variant(7)}), host::EDatabaseError);

    GoTo(*Q, 4);
    EXPECT_THROW(Q->Delete(), host::EDatabaseError);
    EXPECT_EQ(N(*Q), 4);
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 3, 4, 5}));
    Q->First();
    Q->Next();
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "row 2");
    EXPECT_EQ(ServerText(2), "row 2");
}

TEST_F(LocalPosting, DeleteWithUpdateParamsWritesEvenWithLocalEdit) {
    auto Q = NewQuery("select n, s from posting order by n");
    Q->SetOptions(TOption{LocalEdit});
    ASSERT_NE(Q->UpdateParams(), nullptr);
    Q->Open();
    EXPECT_THROW(Q->Delete(), host::EDatabaseError);
    EXPECT_EQ(Walk(*Q), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(LocalPosting, SearchingIsRefused) {
    auto Q = OpenFive(true);
    // With LocalEdit and no update parameters both searches raise even for a key that is there,
    // and the cursor stays on row 1.
    EXPECT_THROW(Q->Locate("n", host::Variant(3), {}), host::EDatabaseError);
    EXPECT_THROW(Q->Lookup("n", host::Variant(3), "s"), host::EDatabaseError);
    EXPECT_EQ(N(*Q), 1);
}

}  // namespace
