// The statements the update-SQL builder generates from a choice of table and fields.
#include "design/mvUpdateSQL.h"

#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;
using rowfeed::GenerateUpdateSQL;

// Checks the builder's logic without a dialog or server: GenerateUpdateSQL turns a table, update
// fields, key fields and the key-only flag into three lists of lines. Each field takes its own
// line, and the comma or "and" leads the line of the second and later ones. Old values are named
// with the prefix OLD_. InColumnOrder, which tidies chosen names, and StoreUpdateChoice, which
// writes a choice to update parameters, are tested on their own.
TEST(UpdateSQL, ExampleStatementsInBothModes) {
    const auto KeyOnly = GenerateUpdateSQL("Docs", {"Title", "Body"}, {"Id"}, true);
    EXPECT_EQ(KeyOnly.InsertSQL, (Lines{"insert into Docs (Title", ", Body", ", Id)", "Values(:Title", ", :Body", ", :Id)"}));
    EXPECT_EQ(KeyOnly.ModifySQL, (Lines{"update Docs set Title=:Title", ", Body=:Body", "where ", "Id=:OLD_Id"}));
    EXPECT_EQ(KeyOnly.DeleteSQL, (Lines{"delete from Docs", "where ", "Id=:OLD_Id"}));

    // Where all: the update fields, not the keys, find the row.
    const auto All = GenerateUpdateSQL("Docs", {"Title", "Body"}, {"Id"}, false);
    // The same choice with the flag off: Id drops out of the where clause, and Title and Body are
    // compared with their old values instead.
    EXPECT_EQ(All.ModifySQL,
              (Lines{"update Docs set Title=:Title", ", Body=:Body", "where ", "Title=:OLD_Title", "and Body=:OLD_Body"}));
    EXPECT_EQ(All.DeleteSQL, (Lines{"delete from Docs", "where ", "Title=:OLD_Title", "and Body=:OLD_Body"}));
}

TEST(UpdateSQL, EdgesOfTheChoice) {
    struct Case {
        const char* What;
        std::string Table;
        Lines Updates, Keys;
        bool KeyOnly, HasColumns;
        Lines Insert, Modify, Delete;
    };
    // A missing table empties all three statements. A table without columns empties insert and
    // modify but still gives the delete text, while having columns and no choice also leaves the
    // bare "where " in modify.
    const Case Cases[] = {
        {"a key that is also an update field is inserted once", "Docs", {"Id", "Title"}, {"Id"}, true, true,
         {"insert into Docs (Id", ", Title)", "Values(:Id", ", :Title)"},
         {"update Docs set Id=:Id", ", Title=:Title", "where ", "Id=:OLD_Id"},
         {"delete from Docs", "where ", "Id=:OLD_Id"}},
        {"no update fields: the modify text is the where clause", "Docs", {}, {"Id"}, true, true,
         {"insert into Docs (Id)", "Values(:Id)"}, {"where ", "Id=:OLD_Id"},
         {"delete from Docs", "where ", "Id=:OLD_Id"}},
        {"nothing chosen", "Docs", {}, {}, false, true, {}, {"where "}, {"delete from Docs", "where "}},
        {"no table", "", {"Title"}, {"Id"}, true, true, {}, {}, {}},
        {"a table without columns", "Docs", {}, {}, false, false, {}, {}, {"delete from Docs", "where "}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const auto SQL = GenerateUpdateSQL(C.Table, C.Updates, C.Keys, C.KeyOnly, C.HasColumns);
        EXPECT_EQ(SQL.InsertSQL, C.Insert);
        EXPECT_EQ(SQL.ModifySQL, C.Modify);
        EXPECT_EQ(SQL.DeleteSQL, C.Delete);
    }
}

TEST(UpdateSQL, NamesTakeTheTableOrderAndSpellingAndUnknownOnesAreRefused) {
    const Lines Columns{"Id", "Title", "Body"};
    // "body" and "Body" both match the column Body regardless of case and give one entry. The
    // result follows the table, so Id comes first although it was named second.
    EXPECT_EQ(rowfeed::InColumnOrder(Columns, {"body", "Id", "Body"}, "Docs"), (Lines{"Id", "Body"}));
    try {
        // The message repeats the name as it was given, so a misspelling can be recognised.
        rowfeed::InColumnOrder(Columns, {"Id", "Titel"}, "Docs");
        FAIL() << "a name that is no column";
    } catch (const host::EDatabaseError& E) {
        EXPECT_EQ(E.Message(), "Column Titel not found in table Docs");
    }
}

TEST(UpdateSQL, StoringAChoiceNeedsATableAndColumns) {
    rowfeed::TUpdateParams P;
    P.SetTableName("Old");
    // Either lack is enough to leave the parameters untouched: the first call has no table name,
    // the second a table without columns.
    rowfeed::StoreUpdateChoice(P, "", true, {"Id"}, {"Title"}, rowfeed::upWhereKeyOnly);
    rowfeed::StoreUpdateChoice(P, "Docs", false, {"Id"}, {"Title"}, rowfeed::upWhereKeyOnly);
    EXPECT_EQ(P.TableName(), "Old");
    // Empty update fields are no obstacle; with a table and columns the whole choice replaces the
    // old one.
    rowfeed::StoreUpdateChoice(P, "Docs", true, {"Id"}, {}, rowfeed::upWhereAll);
    EXPECT_EQ(P.TableName(), "Docs");
    EXPECT_EQ(P.KeyFields()->CommaText(), "Id");
    EXPECT_EQ(P.UpdateFields()->Count(), 0);
    EXPECT_EQ(P.UpdateMode(), rowfeed::upWhereAll);
}

}  // namespace
