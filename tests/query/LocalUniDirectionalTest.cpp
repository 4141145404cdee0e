// A forward-only query: every row of a result is read while the cache holds only the few
// the record buffers need, and moves that would need the dropped rows are refused.
#include "tests/query/LocalFixture.h"

#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

class LocalUniDirectional : public LocalQuery {
protected:
    void SetUp() override {
        Exec("create table digits (n int not null)");
        for (int I = 0; I < 10; ++I)
            Exec("insert into digits values (" + std::to_string(I) + ")");
    }
    void TearDown() override { Exec("drop table digits"); }
};

}  // namespace

TEST_F(LocalUniDirectional, ReadsEveryRowWithASmallCache) {
    auto Q = NewQuery("select a.n * 100 + b.n * 10 + c.n as v from digits a, digits b, digits c order by 1");
    Q->SetUniDirectional(true);
    Q->Open();
    int Expected = 0, MostCached = 0;
    for (Q->First(); !Q->Eof(); Q->Next()) {
        ASSERT_EQ(Q->FieldByName("v")->AsInteger(), Expected);
        EXPECT_EQ(Q->RecNo(), Expected + 1);
        MostCached = std::max(MostCached, Q->CachedRecordCount());
        ++Expected;
    }
    EXPECT_EQ(Expected, 1000);
    EXPECT_LE(MostCached, Q->BufferCount() + 1);

    EXPECT_THROW(Q->First(), host::EDatabaseError);
    EXPECT_THROW(Q->Last(), host::EDatabaseError);
    EXPECT_THROW(Q->SetRecNo(1), host::EDatabaseError);
    Q->Close();

    // Opened again, it starts from the first row.
    Q->Open();
    EXPECT_EQ(Q->FieldByName("v")->AsInteger(), 0);
    Q->Next();
    Q->Prior();
    EXPECT_EQ(Q->FieldByName("v")->AsInteger(), 0) << "the row before is still cached";
}

TEST_F(LocalUniDirectional, AnOrdinaryQueryKeepsEveryRow) {
    auto Q = NewQuery("select n from digits order by n");
    Q->Open();
    Q->Last();
    EXPECT_EQ(Q->CachedRecordCount(), 10);
    Q->First();
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 0);
}
