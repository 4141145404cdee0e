// Which field each DB-Library type token becomes, with its size and the token the query
// keeps for its conversions, and the names of the fields: against the scripted provider, so
// that every token can be given, including those no server at hand sends.
#include "tests/query/ScriptedFixture.h"

#include "host/db/FieldDefs.h"
#include "host/db/FieldKinds.h"

using namespace rowfeed;
using namespace mvSQLdb;
using query_test::ScriptedQuery;

namespace {

// Feeds the query a scripted result with one column per DB-Library token and checks the field
// definitions that Update builds from it. The first test walks a table of cases: the columns go in
// through the scripted provider, and kind, size, precision and stored token are read back at the
// same position. The second does the same for names that are repeated, empty or long. Both queue
// their result behind the empty batch a new process takes for its options.
TEST_F(ScriptedQuery, EveryTokenBecomesAFieldOfItsKind) {
    struct Case {
        scripted::TColumn Column;
        host::TFieldType Kind;
        // A decimal gives its scale here, so decimal(38,10) expects 10, and a guid gives 36, the
        // length of its text form rather than its 16 bytes.
        int DefinitionSize;
        // Differs from the column's own token where the variable-length flag is set: SQLCHAR is
        // then kept as SQLVARCHAR, and SQLBINARY as SQLVARBINARY.
        int StoredToken;
    };
    const Case Cases[] = {
        {{"image", SQLIMAGE, 16}, host::ftBlob, 0, SQLIMAGE},
        {{"text", SQLTEXT, 16}, host::ftMemo, 0, SQLTEXT},
        {{"intn", SQLINTN, 4}, host::ftInteger, 0, SQLINTN},
        {{"char", SQLCHAR, 10}, host::ftString, 10, SQLCHAR},
        {{"varchar", SQLCHAR, 20, 2, true}, host::ftString, 20, SQLVARCHAR},
        {{"binary", SQLBINARY, 4, 3}, host::ftBytes, 4, SQLBINARY},
        {{"varbinary", SQLBINARY, 6, 4, true}, host::ftVarBytes, 6, SQLVARBINARY},
        {{"tinyint", SQLINT1, 1}, host::ftSmallint, 0, SQLINT1},
        {{"bit", SQLBIT, 1}, host::ftBoolean, 0, SQLBIT},
        {{"smallint", SQLINT2, 2}, host::ftSmallint, 0, SQLINT2},
        {{"int", SQLINT4, 4}, host::ftInteger, 0, SQLINT4},
        {{"smalldatetime", SQLDATETIM4, 4}, host::ftDateTime, 0, SQLDATETIM4},
        {{"real", SQLFLT4, 4}, host::ftFloat, 0, SQLFLT4},
        {{"money", SQLMONEY, 8}, host::ftCurrency, 0, SQLMONEY},
        {{"datetime", SQLDATETIME, 8}, host::ftDateTime, 0, SQLDATETIME},
        {{"float", SQLFLT8, 8}, host::ftFloat, 0, SQLFLT8},
        {{"decimal", SQLDECIMAL, 19, 24, false, true, 38, 10}, host::ftFMTBcd, 10, SQLDECIMAL},
        {{"numeric", SQLNUMERIC, 19, 10, false, true, 10, 2}, host::ftFMTBcd, 2, SQLNUMERIC},
        {{"smallmoney", SQLMONEY4, 4}, host::ftCurrency, 0, SQLMONEY4},
        {{"bigint", SQLINT8, 8}, host::ftLargeint, 0, SQLINT8},
        {{"guid", SQLUNIQUE, 16}, host::ftGuid, 36, SQLUNIQUE},
        {{"date", SQLDATE, 16}, host::ftDate, 0, SQLDATE},
        {{"time", SQLTIME, 16}, host::ftTime, 0, SQLTIME},
        {{"datetime2", SQLDATETIME2, 16}, host::ftDateTime, 0, SQLDATETIME2},
        // A token the query has no kind for is a string field reading its text.
        {{"other", 0x99, 12}, host::ftString, 12, 0x99},
    };
    scripted::TResult Result;
    for (const auto& C : Cases)
        Result.Columns.push_back(C.Column);
    PushForNewProcess({Result});
    Q->FieldDefs().Update();
    // Asserted rather than expected, because the loop below indexes Cases by the field count.
    ASSERT_EQ(Q->FieldDefs().Count(), static_cast<int>(std::size(Cases)));
    for (int I = 0; I < Q->FieldDefs().Count(); ++I) {
        const auto& C = Cases[I];
        SCOPED_TRACE(C.Column.Name);
        const host::TFieldDef& D = Q->FieldDefs()[I];
        EXPECT_EQ(D.Name(), C.Column.Name);
        EXPECT_EQ(D.DataType(), C.Kind);
        EXPECT_EQ(D.Size(), C.DefinitionSize);
        // ColumnType counts columns from 1, FieldDefs from 0.
        EXPECT_EQ(Q->ColumnType(I + 1), C.StoredToken);
        if (C.Kind == host::ftFMTBcd) {
            EXPECT_EQ(D.Precision(), C.Column.Precision);
        }
    }
}

TEST_F(ScriptedQuery, NamesAreMadeUniqueAndLongOnesAreAskedForWhole) {
    const std::string Long = "a_column_name_that_is_longer_than_thirty_bytes";
    scripted::TResult Result;
    for (const char* Name : {"customer_id", "customer_id", "", "customer_id", ""})
        Result.Columns.push_back({Name, SQLINT4, 4});
    Result.Columns.push_back({Long, SQLINT4, 4});
    PushForNewProcess({Result});
    Q->FieldDefs().Update();
    // A repeated name takes a counting suffix, so the second and third customer_id end in _1 and
    // _2; an empty name takes its position counted from 1, so indexes 2 and 4 become Field3 and
    // Field5.
    const char* Names[] = {"customer_id", "customer_id_1", "Field3", "customer_id_2", "Field5"};
    for (int I = 0; I < 5; ++I)
        EXPECT_EQ(Q->FieldDefs()[I].Name(), Names[I]);
    EXPECT_EQ(Q->FieldDefs()[5].Name(), Long);
    // Long has 46 bytes; the five other names must not cause a call.
    EXPECT_EQ(scripted::CallsOf("dbcolname").size(), 1u) << "only a name that may have been cut is asked for";
}

}  // namespace
