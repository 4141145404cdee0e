// Navigation over a result of the local server: rows fetched on demand, the end of the
// result, moving back from the cache, record numbers and counts, and bookmarks.
#include "tests/query/LocalFixture.h"

#include "host/db/Field.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Exceptions.h"

#include <functional>
#include <string>
#include <vector>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Moves through a five-row result whose n equals the row's position, so N(Q) tells where the
// cursor stands. Rows come from the server as moves need them and stay in the cache; moving back,
// record numbers and bookmarks work on that cache, while the record count is an estimate until the
// end has been seen. Each test opens queries of its own on the shared table, and the tests that
// edit set LocalEdit before Open.
class LocalNavigation : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table five (n int not null, s varchar(10) null)");
        for (int I = 1; I <= 5; ++I)
            Exec("insert into five values (" + std::to_string(I) + ", 'row " + std::to_string(I) + "')");
    }
    static int N(TRowfeed& Q) { return Q.FieldByName("n")->AsInteger(); }
};

TEST_F(LocalNavigation, RowsComeOnDemandAndTheEndReleasesTheProcess) {
    auto Q = NewQuery("select n, s from five order by n");
    Q->Open();
    EXPECT_EQ(N(*Q), 1);
    EXPECT_EQ(Q->RecNo(), 1);
    EXPECT_EQ(Q->RecordCount(), 2 * Q->CachedRecordCount()) << "an estimate while rows remain";
    EXPECT_NE(Q->Process(), nullptr);
    for (int Expected = 2; Expected <= 5; ++Expected) {
        Q->Next();
        ASSERT_FALSE(Q->Eof());
        EXPECT_EQ(N(*Q), Expected);
        EXPECT_EQ(Q->RecNo(), Expected);
    }
    // Standing on row 5 does not show the end; this further Next finds no row, sets Eof, releases
    // the process and turns the estimated count into 5, with the cursor still on row 5.
    Q->Next();
    EXPECT_TRUE(Q->Eof());
    EXPECT_TRUE(Q->AllFetched());
    EXPECT_EQ(Q->Process(), nullptr);
    EXPECT_EQ(Q->RecordCount(), 5);
    EXPECT_EQ(N(*Q), 5);

    Q->First();
    EXPECT_EQ(N(*Q), 1);
    Q->Prior();
    EXPECT_TRUE(Q->Bof());
    EXPECT_EQ(N(*Q), 1);
    Q->Last();
    EXPECT_EQ(N(*Q), 5);
    Q->Prior();
    EXPECT_EQ(N(*Q), 4);
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "row 4");
}

TEST_F(LocalNavigation, RecordNumbersOutsideTheCacheChangeNothing) {
    auto Q = NewQuery("select n from five order by n");
    Q->Open();
    Q->MoveBy(2);
    ASSERT_EQ(N(*Q), 3);
    // Numbers run from 1 to the cached count, here 3. Both 0 and 99 are ignored without an error.
    Q->SetRecNo(0);
    EXPECT_EQ(N(*Q), 3);
    Q->SetRecNo(99);
    EXPECT_EQ(N(*Q), 3);
    EXPECT_EQ(Q->CachedRecordCount(), 3) << "no rows fetched for a number beyond the cache";
    Q->SetRecNo(2);
    EXPECT_EQ(N(*Q), 2);
    EXPECT_EQ(Q->RecNo(), 2);
}

TEST_F(LocalNavigation, BookmarksFindTheirRecordsAgain) {
    auto Q = NewQuery("select n from five order by n");
    Q->Open();
    Q->MoveBy(2);
    host::TBookmark Third = Q->GetBookmark();
    Q->Next();
    host::TBookmark Fourth = Q->GetBookmark();
    Q->Last();
    Q->GotoBookmark(Third);
    EXPECT_EQ(N(*Q), 3);
    // The result tells same from different and gives no order: both directions answer 1. Two empty
    // bookmarks count as the same.
    EXPECT_EQ(Q->CompareBookmarks(Third, Fourth), 1);
    EXPECT_EQ(Q->CompareBookmarks(Fourth, Third), 1);
    EXPECT_EQ(Q->CompareBookmarks(Third, Third), 0);
    EXPECT_EQ(Q->CompareBookmarks(host::TBookmark(), host::TBookmark()), 0);
    EXPECT_EQ(Q->CompareBookmarks(Third, host::TBookmark()), 1);

    // A hand-made four-byte bookmark whose number belongs to none of the five records: going there
    // raises, and the cursor stays on row 3.
    std::int32_t Missing = 77;
    host::TBookmark Unknown(reinterpret_cast<const std::byte*>(&Missing), 4);
    EXPECT_THROW(Q->GotoBookmark(Unknown), host::EDatabaseError);
    EXPECT_EQ(N(*Q), 3);
}

TEST_F(LocalNavigation, CalculatedFieldsLiveInTheirOwnAreaOfTheRecord) {
    auto Q = NewQuery("select n from five order by n");
    Q->SetOptions({LocalEdit});
    // This local N hides the fixture's N(), so the test reads the fields directly. Both fields
    // join the query before Open, so that the record is laid out with room for the calculated one.
    auto* N = new host::TIntegerField(Q.get());
    N->SetFieldName("n");
    N->SetDataSet(Q.get());
    auto* Twice = new host::TIntegerField(Q.get());
    Twice->SetFieldName("twice");
    Twice->SetFieldKind(host::fkCalculated);
    Twice->SetDataSet(Q.get());
    Q->OnCalcFields = [](host::TDataSet& D) {
        D.FieldByName("twice")->SetAsInteger(2 * D.FieldByName("n")->AsInteger());
    };
    Q->Open();
    // The record holds the column data first, then the calculated fields, then the blob cache, so
    // the offset of the last is the sum of the two sizes before it.
    EXPECT_EQ(Q->BlobCacheOfs(), Q->DataSize() + Q->CalcFieldsSize());
    Q->Next();
    EXPECT_EQ(Twice->AsInteger(), 4);
    Q->Edit();
    EXPECT_EQ(Twice->AsInteger(), 4) << "readable while editing";
    EXPECT_TRUE(Twice->OldValue().IsNull()) << "not in the old-value state";
    Q->Cancel();
    Q->Last();
    EXPECT_EQ(Twice->AsInteger(), 10);
}

// Record number 0 however the empty result was reached.
TEST_F(LocalNavigation, AnEmptyResultOpensEmpty) {
    struct Case {
        const char* What;
        bool CacheAll;
        std::function<void(TRowfeed&)> Move;
    };
    const Case Cases[] = {
        {"just opened", false, [](TRowfeed&) {}},
        {"fully cached", true, [](TRowfeed&) {}},
        {"after First", false, [](TRowfeed& Q) { Q.First(); }},
        {"after Last", false, [](TRowfeed& Q) { Q.Last(); }},
        {"after Next", false, [](TRowfeed& Q) { Q.Next(); }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        auto Q = NewQuery("select n from five where n > 100");
        Q->SetCacheAllRecords(C.CacheAll);
        Q->Open();
        C.Move(*Q);
        EXPECT_TRUE(Q->IsEmpty());
        EXPECT_TRUE(Q->Eof());
        EXPECT_EQ(Q->RecNo(), 0);
        EXPECT_EQ(Q->RecordCount(), 0);
        // Without a buffer GetData only says whether there is a value; an empty result has none.
        EXPECT_FALSE(Q->FieldByName("n")->GetData(nullptr));
    }
}

// Setting the record number is a move like any other: an edit is posted first (or cancelled
// when nothing changed) and the scroll events fire around the move.
TEST_F(LocalNavigation, SettingTheRecordNumberPostsAPendingEditAndScrolls) {
    auto Q = NewQuery("select n, s from five order by n");
    Q->SetOptions({LocalEdit});
    std::vector<std::string> Events;
    Q->BeforeScroll = [&](host::TDataSet&) { Events.push_back("before scroll"); };
    Q->AfterScroll = [&](host::TDataSet&) { Events.push_back("after scroll"); };
    Q->BeforePost = [&](host::TDataSet&) { Events.push_back("before post"); };
    Q->Open();
    // Last brings all five rows into the cache; a record number beyond the cached rows would be
    // ignored, and the moves to 2 and 4 below would not happen.
    Q->Last();
    Q->SetRecNo(2);
    Q->Edit();
    Q->FieldByName("s")->SetAsString("edited");
    // Forgets the events of the moves so far, leaving just those of the step from 2 to 4.
    Events.clear();
    Q->SetRecNo(4);
    EXPECT_EQ(Events, (std::vector<std::string>{"before post", "before scroll", "after scroll"}));
    EXPECT_EQ(Q->State(), host::dsBrowse);
    EXPECT_EQ(N(*Q), 4);
    Q->SetRecNo(2);
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "edited") << "the edit was kept";

    Q->Edit();
    Q->SetRecNo(3);
    EXPECT_EQ(Q->State(), host::dsBrowse) << "an unchanged edit is cancelled";
    EXPECT_EQ(N(*Q), 3);
}

}  // namespace
