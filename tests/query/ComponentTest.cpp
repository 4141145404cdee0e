// The query as a component: defaults, the exclusivity of LocalEdit, update objects and
// update parameters, removal notifications, and the stored "Data" block carried through.
#include "components/SQLServer.h"
#include "components/SQLUpdate.h"
#include "components/UpdateParams.h"
#include "host/classes/Streaming.h"

#include <gtest/gtest.h>

using namespace rowfeed;

namespace {

TEST(QueryComponent, StartsWithItsDefaults) {
    TRowfeed Q(nullptr);
    EXPECT_FALSE(Q.CacheAllRecords());
    EXPECT_EQ(Q.CacheMaxRecords(), 0u);
    EXPECT_TRUE(Q.ParamCheck());
    EXPECT_EQ(Q.MaxTimeSlice(), 50);
    EXPECT_TRUE(Q.Options() == TOption{});
    EXPECT_NE(Q.UpdateParams(), nullptr);
    EXPECT_EQ(Q.UpdateParams()->UpdateMode(), upWhereChanged);
    EXPECT_EQ(Q.UpdateObject(), nullptr);
    EXPECT_EQ(Q.DataBaseName(), nullptr);
    // -1 marks that no statement has run yet, which 0 could not tell from a statement that touched
    // no rows.
    EXPECT_EQ(Q.RowsAffected(), -1);
    EXPECT_TRUE(Q.CanModify()) << "it holds its update parameters";
}

// The steps build on one another: each setter is checked for what it removes from the state the
// previous one left, so their order matters.
TEST(QueryComponent, LocalEditUpdateObjectAndUpdateParamsExcludeEachOther) {
    TRowfeed Q(nullptr);
    TSQLUpdate U(nullptr);

    Q.SetOptions({LocalEdit});
    Q.SetUpdateObject(&U);
    EXPECT_FALSE(Q.Options().Contains(LocalEdit)) << "an update object removes LocalEdit";
    EXPECT_EQ(U.GetDataSet(), &Q);
    EXPECT_EQ(Q.UpdateParams(), nullptr) << "and discards the update parameters";
    EXPECT_TRUE(Q.CanModify());

    // CanModify now rests on LocalEdit alone, because the update parameters were dropped by the
    // update object and are not brought back when that object goes.
    Q.SetOptions({LocalEdit, ConvertBlankToNull});
    EXPECT_EQ(Q.UpdateObject(), nullptr) << "LocalEdit clears the update object";
    EXPECT_EQ(U.GetDataSet(), nullptr);
    EXPECT_TRUE(Q.CanModify());

    // Taking LocalEdit away restores neither of the other two, so the query has no way left to
    // write changes.
    Q.SetOptions({});
    EXPECT_FALSE(Q.CanModify()) << "neither update parameters, an update object nor LocalEdit";

    Q.SetUpdateObject(&U);
    TUpdateParams P;
    P.SetTableName("T");
    Q.SetUpdateParams(&P);
    EXPECT_EQ(Q.UpdateObject(), nullptr) << "update parameters clear the update object";
    ASSERT_NE(Q.UpdateParams(), nullptr);
    EXPECT_EQ(Q.UpdateParams()->TableName(), "T");
}

// The link runs both ways and is tested from both ends: first the update object dies before the
// query, then the query dies before the update object. Either survivor would otherwise keep a
// dangling pointer.
TEST(QueryComponent, ARemovedUpdateObjectIsForgotten) {
    TRowfeed Q(nullptr);
    auto U = std::make_unique<TSQLUpdate>(nullptr);
    Q.SetUpdateObject(U.get());
    U.reset();
    EXPECT_EQ(Q.UpdateObject(), nullptr);

    auto Q2 = std::make_unique<TRowfeed>(nullptr);
    TSQLUpdate U2(nullptr);
    Q2->SetUpdateObject(&U2);
    Q2.reset();
    EXPECT_EQ(U2.GetDataSet(), nullptr) << "a destroyed query unlinks its update object";
}

TEST(QueryComponent, TheStoredDataBlockIsWrittenBackUnchanged) {
    TRowfeed Q(nullptr);
    Q.SetName("Query1");
    // SQL.Strings stands before Data here. A change of text drops the block, so the block has to
    // arrive after the text it belongs to.
    host::ReadComponentFromText(
        "object Query1: TRowfeed\n"
        "  SQL.Strings = (\n    'select * from t')\n"
        "  Data = {\n    00FF10207F}\n"
        "end\n",
        Q);
    // One line in the stream comes back with a CR LF ending, as the string list ends its lines
    // that way.
    EXPECT_EQ(Q.SQL()->Text(), "select * from t\r\n");
    const std::string Written = host::WriteComponentToText(Q);
    EXPECT_NE(Written.find("00FF10207F"), std::string::npos) << Written;

    Q.SQL()->SetText("select 2");
    EXPECT_EQ(host::WriteComponentToText(Q).find("Data"), std::string::npos)
        << "a new text discards the block";
}

TEST(QueryComponent, ANewTextRebuildsTheParametersKeepingValuesByName) {
    TRowfeed Q(nullptr);
    Q.SQL()->SetText("select :a, :b");
    ASSERT_EQ(Q.Params()->Count(), 2);
    Q.ParamByName("b")->SetAsInteger(7);
    // b moves from second to first place, so a value carried over by position would be lost or
    // land on c.
    Q.SQL()->SetText("select :b, :c");
    ASSERT_EQ(Q.Params()->Count(), 2);
    EXPECT_EQ(Q.ParamByName("b")->GetAsInteger(), 7);
    EXPECT_EQ(Q.Params()->FindParam("a"), nullptr);

    // With checking off, the new text's :x is not looked for and the list still holds b and c from
    // the text before.
    Q.SetParamCheck(false);
    Q.SQL()->SetText("select :x");
    EXPECT_NE(Q.Params()->FindParam("b"), nullptr) << "without ParamCheck the list stays";
}

TEST(QueryComponent, SettingItsOwnParametersKeepsTheirValues) {
    TRowfeed Q(nullptr);
    Q.SQL()->SetText("select :s");
    Q.ParamByName("s")->SetAsString("keep me");
    // The source and the target are the same list here. An assignment that cleared the target
    // before copying would wipe the values it was about to read.
    Q.SetParamsList(Q.Params());
    EXPECT_EQ(Q.ParamByName("s")->GetAsString(), "keep me");
    EXPECT_EQ(Q.ParamByName("s")->DataType(), ftString);
}

}  // namespace

TEST(QueryComponent, AnUpdateObjectStoresItsThreeStatementsInPublishedOrder) {
    TSQLUpdate U(nullptr);
    U.SetName("Update1");
    // The texts are set in the order delete, modify, insert, so the order in the stream cannot
    // simply echo the order of assignment.
    U.DeleteSQL()->SetText("delete from t where id = :OLD_id");
    U.ModifySQL()->SetText("update t set a = :a\nwhere id = :OLD_id");
    U.InsertSQL()->SetText("insert into t (a) values (:a)");
    const std::string Written = host::WriteComponentToText(U);
    const std::size_t Modify = Written.find("ModifySQL.Strings");
    const std::size_t Insert = Written.find("InsertSQL.Strings");
    const std::size_t Delete = Written.find("DeleteSQL.Strings");
    // Checking Delete alone is enough. npos is the largest size_t, so a missing Modify or Insert
    // would fail one of the two comparisons below.
    ASSERT_NE(Delete, std::string::npos) << Written;
    EXPECT_LT(Modify, Insert) << Written;
    EXPECT_LT(Insert, Delete) << Written;

    TSQLUpdate Read(nullptr);
    host::ReadComponentFromText(Written, Read);
    // The bare line feed set above returns as CR LF, and a closing CR LF is added.
    EXPECT_EQ(Read.GetSQL(host::ukModify)->Text(), "update t set a = :a\r\nwhere id = :OLD_id\r\n");
    // Index 2 is the delete statement, in line with the published order modify, insert, delete.
    EXPECT_EQ(Read.GetSQLIndex(2)->Text(), U.DeleteSQL()->Text());
    EXPECT_EQ(Read.InsertSQL()->Text(), U.InsertSQL()->Text());
}
