// A detail query following its master through a data source, against the local server: the
// detail is reopened for each record the master moves to, and only then.
#include "tests/query/LocalFixture.h"

#include "client/mvSQLConst.h"
#include "host/db/DBError.h"
#include "host/db/DataSource.h"
#include "host/db/Field.h"

#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// A master that can enter the key-setting state, which a query by itself never does.
struct TKeyedQuery : TRowfeed {
    using TRowfeed::TRowfeed;
    // The fixture holds the master as a TRowfeed, so a test reaches this pair through a
    // static_cast to TKeyedQuery. LeaveSetKey goes to browsing whatever the state was before, so
    // the master must have been browsing when EnterSetKey was called.
    void EnterSetKey() { SetState(host::dsSetKey); }
    void LeaveSetKey() { SetState(host::dsBrowse); }
};

class LocalMasterDetail : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table md_master (id int not null, name varchar(10) not null)");
        Exec("create table md_detail (master_id int not null, n int not null)");
        for (int Id = 1; Id <= 3; ++Id) {
            Exec("insert into md_master values (" + std::to_string(Id) + ", 'm" + std::to_string(Id) + "')");
            // Master Id owns Id detail rows numbered 10 * Id + N: 11 for master 1, then 21 and 22,
            // then 31, 32 and 33. The row list alone thus tells which master the detail was opened
            // for.
            for (int N = 1; N <= Id; ++N)
                Exec("insert into md_detail values (" + std::to_string(Id) + ", " + std::to_string(10 * Id + N) + ")");
        }
    }

    // Both queries are wired but left closed, so each test picks the order of opening. The master
    // is built here because NewQuery returns a plain TRowfeed, without the key-state methods. The
    // detail's :id has the name of the master's id column, which supplies its value.
    void SetUp() override {
        Master = std::make_unique<TKeyedQuery>(nullptr);
        Master->SetSQLServer(Conn.get());
        Master->SQL()->SetText("select id, name from md_master order by id");
        Master->SetOptions(TOption{LocalEdit});
        Source = std::make_unique<host::TDataSource>(nullptr);
        Source->SetDataSet(Master.get());
        Detail = NewQuery("select n from md_detail where master_id = :id order by n");
        Detail->SetName("Detail");
        Detail->SetDataSource(Source.get());
        // Counts the test's own Open as well as the reopens that follow the master.
        Detail->AfterOpen = [this](host::TDataSet&) { ++Opens; };
    }

    // The detail's rows as "11,12".
    std::string DetailRows() {
        // Never opens the detail itself: on a closed one First throws, so a missed reopen cannot
        // be hidden here.
        std::string Rows;
        for (Detail->First(); !Detail->Eof(); Detail->Next())
            Rows += (Rows.empty() ? "" : ",") + Detail->FieldByName("n")->AsString();
        return Rows;
    }

    // Members are destroyed in reverse order: the detail goes before its source, and the source
    // before the master.
    std::unique_ptr<TRowfeed> Master;
    std::unique_ptr<host::TDataSource> Source;
    std::unique_ptr<TRowfeed> Detail;
    int Opens = 0;
};

TEST_F(LocalMasterDetail, ScrollingTheMasterReopensTheDetailWithTheMastersKey) {
    Master->Open();
    Detail->Open();
    EXPECT_EQ(DetailRows(), "11");
    Master->Next();
    EXPECT_EQ(DetailRows(), "21,22");
    Master->Last();
    EXPECT_EQ(DetailRows(), "31,32,33");
    // One explicit open plus one reopen for each of Next and Last.
    EXPECT_EQ(Opens, 3);
}

TEST_F(LocalMasterDetail, OnlyAnActiveDetailUnderAnActiveMasterOutsideKeyEntryIsReopened) {
    Master->Open();
    Master->Next();
    EXPECT_FALSE(Detail->Active()) << "an inactive detail stays inactive";
    Detail->Open();
    ASSERT_EQ(Opens, 1);

    Master->Edit();
    Master->FieldByName("name")->SetAsString("edited");
    EXPECT_EQ(Opens, 1) << "a master field being edited does not reopen";
    Master->Cancel();
    // Whether Cancel reopens the detail is left unchecked; the count restarts for the key-state
    // check.
    Opens = 0;

    static_cast<TKeyedQuery&>(*Master).EnterSetKey();
    // Raised by hand, so the detail is notified of a change while the master is in dsSetKey.
    Master->DataEvent(host::deDataSetChange, 0);
    EXPECT_EQ(Opens, 0) << "a master entering a search key does not reopen";
    static_cast<TKeyedQuery&>(*Master).LeaveSetKey();

    Master->Close();
    EXPECT_TRUE(Detail->Active()) << "a closed master leaves the detail's rows";
    EXPECT_EQ(DetailRows(), "21,22");
    Master->Open();
    // Opening puts the master back on its first record, id 1, so the rows change from those of id
    // 2.
    EXPECT_EQ(DetailRows(), "11") << "the master opening reopens the detail";
}

TEST_F(LocalMasterDetail, ACycleOfMastersIsRefusedAndTheSourceKept) {
    host::TDataSource DetailSource(nullptr);
    DetailSource.SetDataSet(Detail.get());
    for (host::TDataSource* Loop : {&DetailSource, Source.get()}) {
        TRowfeed& Target = Loop == &DetailSource ? *Detail : *Master;
        host::TDataSource* Before = Target.GetDataSource();
        try {
            // Both passes assign DetailSource; Loop only picks the target. First the detail would
            // follow itself directly, then the master would follow the detail that already follows
            // it through Source, a cycle of two.
            Target.SetDataSource(Loop == Source.get() ? &DetailSource : Loop);
            ADD_FAILURE() << "a query may not become its own master";
        } catch (const host::EDatabaseError& E) {
            EXPECT_NE(std::string(E.what()).find(mvSQLConst::SRecursiveDataLink), std::string::npos) << E.what();
        }
        EXPECT_EQ(Target.GetDataSource(), Before);
    }
}

TEST_F(LocalMasterDetail, AFailedReopenReachesWhoeverMovedTheMasterAndLeavesTheDetailClosed) {
    // For id 1 the cast gives 10, which no detail row has, so the first open succeeds with an
    // empty result. Only id 2 reaches the cast of 'x'.
    Detail->SQL()->SetText("select n from md_detail where master_id = cast(case when :id = 2 then 'x' else '10' end as int)");
    Master->Open();
    Detail->Open();
    EXPECT_THROW(Master->Next(), host::EDatabaseError) << "a failed conversion for the master's id 2";
    EXPECT_FALSE(Detail->Active());
    EXPECT_FALSE(Detail->ControlsDisabled());
    EXPECT_EQ(Master->FieldByName("id")->AsInteger(), 2) << "the master did move";
}

TEST_F(LocalMasterDetail, TheDetailOutlivesItsMasterAndItsSource) {
    Master->Open();
    Detail->Open();
    Master.reset();
    EXPECT_TRUE(Detail->Active());
    // Closing and opening runs the statement again, so the rows below come from the kept parameter
    // value and not from the cache.
    Detail->Close();
    Detail->Open();
    EXPECT_EQ(DetailRows(), "11") << "the parameter keeps the master's last value";
    Source.reset();
    EXPECT_EQ(Detail->GetDataSource(), nullptr);
    Detail->Close();
    Detail->Open();
    EXPECT_EQ(DetailRows(), "11");
}

}  // namespace
