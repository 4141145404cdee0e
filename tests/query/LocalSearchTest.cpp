// Finding rows by key (Locate, Lookup) and sorting the cache (SortField) on results of the
// local server: reading past the cache, the match options, keys of every column type,
// NULLs, and what a sort does to the current record and to bookmarks.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "host/db/Field.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <algorithm>
#include <vector>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Searches and sorts rows held in the client's cache. Locate and Lookup read further rows from the
// server when the cached ones do not match; Locate moves the cursor to the row found, Lookup
// returns field values and leaves the cursor. SortField reorders the cache and so wants the result
// read to its end, or to its set limit, which OpenAll arranges at Open. Table thousand serves
// reading on demand, names the text options, sorting the column types; the tests only read them,
// so one setup serves the suite.
class LocalSearch : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table digits (d int not null)");
        for (int D = 0; D < 10; ++D)
            Exec("insert into digits values (" + std::to_string(D) + ")");
        Exec("create table thousand (n int not null)");
        // The three digits give 0 to 999 and the 1 shifts them: 0, 0, 0 makes 1 and 9, 9, 9 makes
        // 1000, each number once.
        Exec("insert into thousand select a.d * 100 + b.d * 10 + c.d + 1 from digits a, digits b, digits c");

        Exec("create table names (id int not null, name varchar(20) null)");
        Exec("insert into names values (1, 'Alice')");
        Exec("insert into names values (2, 'alibaba')");
        Exec("insert into names values (3, 'Bob')");
        Exec("insert into names values (4, 'ÉMILE')");

        // Row 2 is all NULL; every other column has distinct values (but bit).
        Exec("create table sorting (id int not null, i int null, ti tinyint null, si smallint null,"
             " b bit null, f float null, r real null, m money null, sm smallmoney null,"
             " n numeric(10,2) null, dt datetime null, sdt smalldatetime null, vc varchar(10) null,"
             " c char(3) null, bin binary(2) null, vb varbinary(4) null, tx text null)");
        Exec("insert into sorting values (1, 5, 3, -2, 1, 2.5, -1.5, 10.5, 1.25, -3.25, '20240301',"
             " '20240301', 'b', 'bbb', 0x0200, 0x0201, 'xx')");
        Exec("insert into sorting values (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
             " NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
        Exec("insert into sorting values (3, -7, 200, 300, 0, -0.5, 7.25, -2, -7.5, 100.5, '19991231',"
             " '19991231', 'B', 'BBB', 0x0001, 0x01, 'x')");
        // The zeros in ti, r, sm and n stand against row 2's NULLs: a NULL taken for 0 would be
        // found or sorted as if it were this row's value.
        Exec("insert into sorting values (4, 12, 0, 5, 1, 100, 0, 1000, 0, 0, '20240301 00:00:01',"
             " '20240301 00:01', 'a', 'aaa', 0x00FF, 0x0102, 'xxx')");
    }

    static int Int(TRowfeed& Q, const char* Name) { return Q.FieldByName(Name)->AsInteger(); }

    // The ids of the cached rows in their order.
    static std::vector<int> Ids(TRowfeed& Q) {
        std::vector<int> Result;
        Q.First();
        while (!Q.Eof()) {
            Result.push_back(Int(Q, "id"));
            Q.Next();
        }
        return Result;
    }

    static std::unique_ptr<TRowfeed> OpenAll(const std::string& Sql) {
        auto Q = NewQuery(Sql);
        Q->SetCacheAllRecords(true);
        Q->Open();
        return Q;
    }
};

// --- Locate -----------------------------------------------------------------------------------

TEST_F(LocalSearch, LocateReadsOnExactlyToTheMatchingRow) {
    auto Q = NewQuery("select n from thousand order by n");
    Q->Open();
    Q->MoveBy(99);
    ASSERT_EQ(Q->CachedRecordCount(), 100);
    int Scrolls = 0;
    Q->AfterScroll = [&](host::TDataSet&) { ++Scrolls; };

    // The search passes the 100 cached rows and reads 400 more, yet the whole jump counts as one
    // scroll.
    EXPECT_TRUE(Q->Locate("n", 500, {}));
    EXPECT_EQ(Int(*Q, "n"), 500);
    EXPECT_EQ(Q->RecNo(), 500);
    EXPECT_EQ(Q->CachedRecordCount(), 500) << "no row beyond the match is read";
    EXPECT_FALSE(Q->AllFetched());
    EXPECT_EQ(Scrolls, 1);

    EXPECT_TRUE(Q->Locate("n", 7, {})) << "the search starts at the first cached row";
    EXPECT_EQ(Q->RecNo(), 7);
    Q->Next();
    EXPECT_EQ(Int(*Q, "n"), 8);
}

TEST_F(LocalSearch, LocateOfAnAbsentKeyReadsEverythingAndKeepsTheRecord) {
    auto Q = NewQuery("select n from thousand order by n");
    Q->Open();
    Q->MoveBy(41);
    int Scrolls = 0;
    Q->AfterScroll = [&](host::TDataSet&) { ++Scrolls; };

    // 5000 can be ruled out only by reading all 1000 rows; record 42 is still current afterwards
    // and no scroll event fires.
    EXPECT_FALSE(Q->Locate("n", 5000, {}));
    EXPECT_TRUE(Q->AllFetched());
    EXPECT_EQ(Q->CachedRecordCount(), 1000);
    EXPECT_EQ(Q->Process(), nullptr) << "the end of the result releases the process";
    EXPECT_EQ(Int(*Q, "n"), 42);
    EXPECT_EQ(Scrolls, 0);
    Q->Next();
    EXPECT_EQ(Int(*Q, "n"), 43);

    EXPECT_FALSE(Q->Locate("n", host::Null(), {}));
    EXPECT_EQ(Int(*Q, "n"), 43);
}

TEST_F(LocalSearch, TextKeysFollowTheOptions) {
    struct Case { const char* Key; host::TLocateOptions Options; int Id; };
    // Id 0 stands for no match. With the partial option "ali" passes over Alice, whose A is a
    // capital, and finds alibaba in row 2; with case ignored as well, "ALI" stops at Alice, the
    // first fit. An empty partial key fits the first row.
    const Case Cases[] = {
        {"Alice", {}, 1},
        {"alice", {}, 0},
        {"alice", {host::loCaseInsensitive}, 1},
        {"Al", {}, 0},
        {"ali", {host::loPartialKey}, 2},
        {"Ali", {host::loPartialKey}, 1},
        {"ALI", {host::loPartialKey, host::loCaseInsensitive}, 1},
        {"émile", {host::loCaseInsensitive}, 4},
        {"ém", {host::loPartialKey, host::loCaseInsensitive}, 4},
        {"", {host::loPartialKey}, 1},
    };
    auto Q = OpenAll("select id, name from names order by id");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Key);
        // Starting on the last row shows two rules: a match before it is still found, and after a
        // miss the cursor remains on id 4.
        Q->Last();
        EXPECT_EQ(Q->Locate("name", C.Key, C.Options), C.Id != 0);
        EXPECT_EQ(Int(*Q, "id"), C.Id != 0 ? C.Id : 4);
    }
}

TEST_F(LocalSearch, TwoKeyFieldsMatchTogetherAndNullMatchesOnlyNull) {
    auto Q = OpenAll("select id, i, r from sorting order by id");
    EXPECT_TRUE(Q->Locate("id;i", host::VarArrayOf({4, 12}), {}));
    EXPECT_EQ(Int(*Q, "id"), 4);
    // Row 3 has the id and row 4 the 12, but no row has both.
    EXPECT_FALSE(Q->Locate("id;i", host::VarArrayOf({3, 12}), {}));
    EXPECT_EQ(Int(*Q, "id"), 4);
    EXPECT_TRUE(Q->Locate(" i ; id ", host::VarArrayOf({host::Null(), 2}), {}));
    EXPECT_EQ(Int(*Q, "id"), 2);
    // Row 2's NULL comes first, and its payload must not pass for 0.
    EXPECT_TRUE(Q->Locate("r", 0, {}));
    EXPECT_EQ(Int(*Q, "id"), 4);
    EXPECT_TRUE(Q->Locate("id", host::VarArrayOf({3}), {})) << "a one-element array for one key";
    EXPECT_EQ(Int(*Q, "id"), 3);
    EXPECT_THROW(Q->Locate("id;i", 3, {}), host::Exception) << "two keys need an array";
}

TEST_F(LocalSearch, KeysOfEveryColumnTypeCompareAsTheFieldReads) {
    const host::TDateTime March1 = host::EncodeDate(2024, 3, 1);
    struct Case { const char* Field; host::Variant Key; int Id; };
    // Keys are compared by value and not cut to the column's size: 12.5 does not find 12, and 300
    // + 65536, whose low 16 bits are 300, does not find 300. The text "-7" is turned into a
    // number, and false finds row 3, not the NULL of row 2 that comes before it.
    const Case Cases[] = {
        {"i", 12, 4},
        {"i", 12.0, 4},
        {"i", 12.5, 0},
        {"i", "-7", 3},
        {"ti", 200, 3},
        {"ti", 0, 4},
        {"si", 300, 3},
        {"si", 300 + 65536, 0},
        {"b", false, 3},
        {"b", true, 1},
        {"f", -0.5, 3},
        {"f", 100, 4},
        {"r", 7.25, 3},
        {"r", -1.5, 1},
        {"m", 10.5, 1},
        {"m", host::Currency(1000), 4},
        {"sm", -7.5, 3},
        {"n", 100.5, 3},
        {"n", 0, 4},
        {"dt", March1, 1},
        {"dt", March1 + host::EncodeTime(0, 0, 1, 0), 4},
        {"dt", host::EncodeDate(1999, 12, 31), 3},
        {"sdt", March1 + host::EncodeTime(0, 1, 0, 0), 4},
        {"vc", "B", 3},
        {"c", "aaa", 4},
    };
    auto Q = OpenAll("select * from sorting order by id");
    for (const Case& C : Cases) {
        SCOPED_TRACE(std::string(C.Field) + " = " + host::VarToStr(C.Key));
        Q->First();
        EXPECT_EQ(Q->Locate(C.Field, C.Key, {}), C.Id != 0);
        EXPECT_EQ(Int(*Q, "id"), C.Id != 0 ? C.Id : 1);
    }
}

TEST_F(LocalSearch, KeysWithoutAComparableValueAreRefused) {
    auto Q = OpenAll("select * from sorting order by id");
    // Moved away from the first row to id 3, so that a refusal which lost the position would show.
    Q->MoveBy(2);
    for (const char* Name : {"bin", "vb", "tx"}) {
        SCOPED_TRACE(Name);
        try {
            Q->Locate(Name, "x", {});
            ADD_FAILURE() << "no error";
        } catch (const host::EDatabaseError& E) {
            EXPECT_EQ(E.Message(), "Query1: " + host::Format(mvSQLConst::SFieldUnsupportedType, {Name}));
        }
        EXPECT_EQ(Q->State(), host::dsBrowse);
        EXPECT_EQ(Int(*Q, "id"), 3);
    }
    // An unknown name, an empty name and a text that is no number also raise, and like the
    // refusals above they leave the state and the record alone.
    EXPECT_THROW(Q->Locate("nothere", 1, {}), host::EDatabaseError);
    EXPECT_THROW(Q->Locate("", 1, {}), host::EDatabaseError);
    EXPECT_THROW(Q->Locate("i", "not a number", {}), host::Exception);
    EXPECT_EQ(Q->State(), host::dsBrowse);
    EXPECT_EQ(Int(*Q, "id"), 3);
}

// --- Lookup -----------------------------------------------------------------------------------

TEST_F(LocalSearch, LookupAnswersTheResultFieldsAndLeavesTheCursor) {
    auto Q = NewQuery("select n, n * 2 as twice, 'row' as s from thousand order by n");
    Q->Open();
    Q->MoveBy(9);
    int Scrolls = 0;
    Q->BeforeScroll = Q->AfterScroll = [&](host::TDataSet&) { ++Scrolls; };

    // 600 lies beyond the ten rows read so far, so Lookup reads on, while the cursor remains on
    // 10.
    EXPECT_EQ(Q->Lookup("n", 600, "twice").AsInteger(), 1200);
    // Several result fields come back as an array in the order they are named; 40 in twice belongs
    // to n = 20.
    host::Variant Both = Q->Lookup("twice", 40, "n;s");
    ASSERT_TRUE(Both.IsArray());
    EXPECT_EQ(Both[0].AsInteger(), 20);
    EXPECT_EQ(Both[1].AsString(), "row");
    EXPECT_TRUE(host::VarIsNull(Q->Lookup("n", -1, "twice")));
    EXPECT_TRUE(host::VarIsNull(Q->Lookup("n", host::Null(), "twice")));

    EXPECT_EQ(Int(*Q, "n"), 10);
    EXPECT_EQ(Q->RecNo(), 10);
    EXPECT_EQ(Scrolls, 0);
    Q->Next();
    EXPECT_EQ(Int(*Q, "n"), 11);
}

// To GoogleTest this is a suite of its own, so the inherited SetUpTestSuite runs again and fills
// the tables for it.
class LocalSearchCalculated : public LocalSearch {
protected:
    // id from the result and "twice", a calculated field of the application.
    std::unique_ptr<TRowfeed> OpenWithCalculated() {
        auto Q = NewQuery("select id from sorting order by id");
        Q->SetCacheAllRecords(true);
        auto* Id = new host::TIntegerField(Q.get());
        Id->SetFieldName("id");
        Id->SetDataSet(Q.get());
        auto* Twice = new host::TIntegerField(Q.get());
        Twice->SetFieldName("twice");
        Twice->SetFieldKind(host::fkCalculated);
        Twice->SetDataSet(Q.get());
        Q->OnCalcFields = [Id, Twice](host::TDataSet&) { Twice->SetAsInteger(2 * Id->AsInteger()); };
        Q->Open();
        return Q;
    }
};

TEST_F(LocalSearchCalculated, LookupComputesCalculatedFieldsWhichCannotBeKeysOrSorted) {
    auto Q = OpenWithCalculated();
    // The value is computed for the row found, 2 * 3, and not for the current one, id 1.
    EXPECT_EQ(Q->Lookup("id", 3, "twice").AsInteger(), 6);
    EXPECT_THROW(Q->Locate("twice", 6, {}), host::EDatabaseError);
    EXPECT_THROW(Q->SortField("twice", soDescending), host::EDatabaseError);
    EXPECT_EQ(Ids(*Q), (std::vector<int>{1, 2, 3, 4}));
}

// --- SortField --------------------------------------------------------------------------------

TEST_F(LocalSearch, SortFieldOrdersEveryColumnTypeWithNullsAtOneEnd) {
    struct Case { const char* Field; std::vector<int> Ascending; };
    // NULL counts as the lowest, so row 2 leads. In vc the order a, b, B goes by letter with lower
    // case before upper, where plain character codes would put B first. In vb the bytes 01, 01 02,
    // 02 01 show that a shorter value comes before a longer one which begins with it.
    const Case Cases[] = {
        {"i", {2, 3, 1, 4}},    {"ti", {2, 4, 1, 3}},   {"si", {2, 1, 4, 3}},
        {"f", {2, 3, 1, 4}},    {"r", {2, 1, 4, 3}},    {"m", {2, 3, 1, 4}},
        {"sm", {2, 3, 4, 1}},   {"n", {2, 1, 4, 3}},    {"dt", {2, 3, 1, 4}},
        {"sdt", {2, 3, 1, 4}},  {"vc", {2, 4, 1, 3}},   {"c", {2, 4, 1, 3}},
        {"bin", {2, 3, 4, 1}},  {"vb", {2, 3, 4, 1}},   {"tx", {2, 3, 1, 4}},
    };
    auto Q = OpenAll("select * from sorting order by id");
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Field);
        Q->SortField(C.Field, soAscending);
        EXPECT_EQ(Ids(*Q), C.Ascending);
        Q->SortField(C.Field, soDescending);
        // Descending is the exact reverse, NULL included, which can be asked because no column in
        // the list has equal values.
        std::vector<int> Descending(C.Ascending.rbegin(), C.Ascending.rend());
        EXPECT_EQ(Ids(*Q), Descending);
    }
    // Bit has ties: only the values' order is fixed.
    Q->SortField("b", soAscending);
    std::vector<std::string> Bits;
    for (Q->First(); !Q->Eof(); Q->Next())
        Bits.push_back(Q->FieldByName("b")->IsNull() ? "NULL" : Q->FieldByName("b")->AsString());
    EXPECT_EQ(Bits, (std::vector<std::string>{"NULL", "False", "True", "True"}));
}

TEST_F(LocalSearch, SortFieldOrdersTheNewerTypesToo) {
    Exec("create table newer (id int not null, big bigint null, dt2 datetime2 null)");
    // 5000000000 needs more than 32 bits. Rows 1 and 4 share the same second in dt2, .1234567
    // against .2, so their order depends on the fraction.
    Exec("insert into newer values (1, 5000000000, '2024-03-01 10:00:00.1234567')");
    Exec("insert into newer values (2, NULL, NULL)");
    Exec("insert into newer values (3, -5000000000, '1999-12-31 00:00:00')");
    Exec("insert into newer values (4, 7, '2024-03-01 10:00:00.2')");
    auto Q = OpenAll("select * from newer order by id");
    struct Case { const char* Field; std::vector<int> Ascending; };
    for (const Case& C : {Case{"big", {2, 3, 4, 1}}, Case{"dt2", {2, 3, 1, 4}}}) {
        SCOPED_TRACE(C.Field);
        Q->SortField(C.Field, soAscending);
        EXPECT_EQ(Ids(*Q), C.Ascending);
    }
    EXPECT_TRUE(Q->Locate("big", 5000000000LL, {}));
    EXPECT_EQ(Int(*Q, "id"), 1);
}

TEST_F(LocalSearch, SortFieldKeepsTheCurrentRecordAndBookmarks) {
    auto Q = OpenAll("select * from sorting order by id");
    Q->Last();
    const host::TBookmark Fourth = Q->GetBookmark();
    Q->First();
    Q->Next();
    Q->Next();
    ASSERT_EQ(Int(*Q, "id"), 3);
    int Scrolls = 0;
    Q->AfterScroll = [&](host::TDataSet&) { ++Scrolls; };

    // The field name is taken without its blanks and in either case. Sorted by i the ids run 2, 3,
    // 1, 4, so the current id 3 goes from record 3 to record 2.
    Q->SortField("  I ", soAscending);
    EXPECT_EQ(Int(*Q, "id"), 3);
    EXPECT_EQ(Q->RecNo(), 2);
    EXPECT_EQ(Scrolls, 1);
    Q->Next();
    EXPECT_EQ(Int(*Q, "id"), 1);
    Q->GotoBookmark(Fourth);
    EXPECT_EQ(Int(*Q, "id"), 4);
    EXPECT_EQ(Q->RecNo(), 4);

    // An unknown name is passed over without an error and the order stays, unlike in Locate, which
    // raises.
    Q->SortField("nothere", soDescending);
    EXPECT_EQ(Ids(*Q), (std::vector<int>{2, 3, 1, 4}));
}

TEST_F(LocalSearch, SortFieldNeedsTheWholeResult) {
    auto Q = NewQuery("select n from thousand order by n desc");
    Q->Open();
    try {
        Q->SortField("n", soAscending);
        ADD_FAILURE() << "no error";
    } catch (const host::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), mvSQLConst::SSortFieldError);
    }
    EXPECT_EQ(Int(*Q, "n"), 1000);

    // Last reads to the end of the result, after which the same sort is allowed; the current n = 1
    // goes from the last place to the first.
    Q->Last();
    Q->SortField("n", soAscending);
    EXPECT_EQ(Int(*Q, "n"), 1) << "the current record stays current";
    EXPECT_EQ(Q->RecNo(), 1);
    Q->First();
    EXPECT_EQ(Int(*Q, "n"), 1);

    auto Cut = NewQuery("select n from thousand order by n desc");
    Cut->SetCacheAllRecords(true);
    // In descending order the ten cached rows are 1000 down to 991. Sorted upwards, 991 comes
    // first and the current 1000 becomes record 10; the rows past the limit take no part.
    Cut->SetCacheMaxRecords(10);
    Cut->Open();
    Cut->SortField("n", soAscending);
    EXPECT_EQ(Int(*Cut, "n"), 1000) << "a cut-off cache is whole as far as it goes";
    EXPECT_EQ(Cut->RecNo(), 10);
    Cut->First();
    EXPECT_EQ(Int(*Cut, "n"), 991);
}

}  // namespace
