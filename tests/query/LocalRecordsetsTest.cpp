// Every result of a batch, one after another: NextRecordset moves an open query to the next
// result with its own fields, the statements between report their counts in order, and a
// statement that fails between results neither hides the results after it nor goes unsaid.
#include "tests/query/LocalFixture.h"

#include "components/ServerErrors.h"
#include "host/db/Field.h"

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Steps through batches that mix results with other statements and checks fields, row counts and
// errors at the stops. NewBatch asks for several results before Open and collects the reported
// counts in Counts, which starts empty as GoogleTest makes a new fixture for each test. An error
// that precedes a result is read from RecordsetError beside that result; one after the last result
// is thrown by NextRecordset. The batches change items, so the table is made and dropped around
// each test and not once for the suite.
class LocalRecordsets : public LocalQuery {
protected:
    void SetUp() override {
        Exec("create table items (id int not null, name varchar(20) null)");
        for (int I = 1; I <= 3; ++I)
            Exec("insert into items values (" + std::to_string(I) + ", 'item " + std::to_string(I) + "')");
    }
    // The queries are local to the test body and so are gone before the drop.
    void TearDown() override { Exec("drop table items"); }

    std::unique_ptr<TRowfeed> NewBatch(const std::string& Sql) {
        auto Q = NewQuery(Sql);
        Q->SetMultipleRecordsets(true);
        // The handler keeps this, so the query must not outlive the fixture.
        Q->OnStatementDone = [this](TRowfeed&, int Count) { Counts.push_back(Count); };
        return Q;
    }

    // Error must hold an exception, as std::rethrow_exception demands; throwing it again is the
    // way to reach its type. An exception of another type gives 0.
    static int ErrorCodeOf(const std::exception_ptr& Error) {
        try {
            std::rethrow_exception(Error);
        } catch (const EmvSQLError& E) {
            return E.ErrorCode();
        } catch (...) {
            return 0;
        }
    }

    std::vector<int> Counts;
};

}  // namespace

TEST_F(LocalRecordsets, EveryResultInTurnWithTheCountsBetween) {
    auto Q = NewBatch("select 1 as a\r\n"
                      "create table #scratch (n int null)\r\n"
                      "update items set name = 'x' where id >= 2\r\n"
                      "select id, name from items order by id\r\n"
                      "delete from items where id = 3");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("a")->AsInteger(), 1);
    EXPECT_TRUE(Counts.empty());

    ASSERT_TRUE(Q->NextRecordset());
    EXPECT_EQ(Counts, std::vector<int>{2}) << "the update's count; DDL reports none";
    ASSERT_EQ(Q->FieldCount(), 2);
    EXPECT_EQ(Q->FindField("a"), nullptr);
    std::vector<std::string> Rows;
    for (Q->First(); !Q->Eof(); Q->Next())
        Rows.push_back(Q->FieldByName("id")->AsString() + " " + Q->FieldByName("name")->AsString());
    EXPECT_EQ(Rows, (std::vector<std::string>{"1 item 1", "2 x", "3 x"}));

    // No result follows, yet this call still runs to the end of the batch: the delete adds its
    // count of 1, and then the query closes.
    EXPECT_FALSE(Q->NextRecordset());
    EXPECT_EQ(Counts, (std::vector<int>{2, 1}));
    EXPECT_FALSE(Q->Active());
    // The batch is over: the connection's statements run again.
    EXPECT_EQ(Exec("update items set name = 'y'"), 2);
}

TEST_F(LocalRecordsets, MovingOnDropsTheUnreadRows) {
    // Three copies of a three-row table make 27 rows; the test looks at one and moves on.
    auto Q = NewBatch("select a.id from items a, items b, items c\r\nselect 'after' as s");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("id")->AsInteger(), 1);
    ASSERT_TRUE(Q->NextRecordset());
    EXPECT_EQ(Q->FieldByName("s")->AsString(), "after");
    EXPECT_FALSE(Q->NextRecordset());
}

TEST_F(LocalRecordsets, AFailingStatementIsHeldBesideTheResultAfterIt) {
    // 515: NULL into a NOT NULL column, a statement's error that does not end the batch.
    auto First = NewBatch("insert into items values (null, 'n')\r\nselect 3 as c");
    First->Open();
    EXPECT_EQ(First->FieldByName("c")->AsInteger(), 3);
    EXPECT_EQ(ErrorCodeOf(First->RecordsetError()), 515);

    auto Between = NewBatch("select 1 as a\r\ninsert into items values (null, 'n')\r\nselect 2 as b");
    Between->Open();
    EXPECT_FALSE(Between->RecordsetError());
    ASSERT_TRUE(Between->NextRecordset());
    EXPECT_EQ(Between->FieldByName("b")->AsInteger(), 2);
    EXPECT_EQ(ErrorCodeOf(Between->RecordsetError()), 515);

    auto Last = NewBatch("select 1 as a\r\ninsert into items values (null, 'n')");
    Last->Open();
    try {
        // There is no later result to hold the error beside, so it is thrown, and the query is
        // closed all the same.
        Last->NextRecordset();
        ADD_FAILURE() << "the failure after the last result is raised";
    } catch (const EmvSQLError& E) {
        EXPECT_EQ(E.ErrorCode(), 515);
    }
    EXPECT_FALSE(Last->Active());
    EXPECT_EQ(Exec("update items set name = 'z' where id = 1"), 1);
}

TEST_F(LocalRecordsets, WithoutTheSettingOnlyTheFirstResultIsRead) {
    auto Q = NewQuery("select 1 as a\r\nselect 2 as b");
    Q->Open();
    EXPECT_FALSE(Q->NextRecordset());
    EXPECT_FALSE(Q->Active());
}
