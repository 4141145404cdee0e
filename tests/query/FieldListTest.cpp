// The scan of an SQL text's FROM list and the field list it fills: which tables and aliases
// a text names, where a qualifier is found, how names are kept.
#include "components/mvFieldList.h"

#include "client/mvSQLConst.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

using namespace rowfeed;

namespace {

struct ScanCase {
    std::string Sql;
    const char* Items;      // "table alias" pairs, separated by ";"
};

std::string ItemsOf(const std::string& Sql) {
    const TFromList List = ScanFromList(FlattenSQL(Sql), nullptr);
    std::string Text;
    for (const TFromItem& Item : List.Items)
        Text += (Text.empty() ? "" : ";") + Item.TableName + " " + Item.Alias;
    return Text;
}

TEST(FromList, TablesAndAliasesOfTheLastFromList) {
    const ScanCase Cases[] = {
        {"select Body from Docs where Id = 1", "Docs "},
        {"select d.Body, n.Text from Docs d, Notes n order by d.Id", "Docs d;Notes n"},
        {"select * from a, b", "a ;b "},
        {"select * from a (index = i), b", "a ;b "},
        {"select Body from Docs d join Notes n on d.Id = n.Id", "Docs d"},
        {"select Body\r\nfrom\tDocs d,\r\n  Notes n\r\nwhere d.Id = n.Id", "Docs d;Notes n"},
        {"select Body from dbo.Docs group by Body", "dbo.Docs "},
        {"select * from " + std::string(40, 'T') + " a", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTT a"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Sql);
        EXPECT_EQ(ItemsOf(C.Sql), C.Items);
    }
}

// The last FROM counts: one of a subquery behind the where clause starts past the list's end.
TEST(FromList, ATextWithoutTablesCannotBeResolved) {
    for (const char* Sql : {"exec GetDocs 1", "from Docs", "select 1 from ",
                            "select x from t where Id in (select Id from Other)"}) {
        SCOPED_TRACE(Sql);
        try {
            ItemsOf(Sql);
            ADD_FAILURE() << "no table";
        } catch (const host::EDatabaseError& E) {
            EXPECT_STREQ(E.what(), mvSQLConst::SUnableToResolveName);
        }
    }
}

TEST(FromList, QualifiersKeepTheirLetterCase) {
    const std::string Select = "select d.Body, (X.Text), Plain, ";
    std::string Q;
    ASSERT_TRUE(FindQualifier(Select, "body", Q));
    EXPECT_EQ(Q, "d");
    ASSERT_TRUE(FindQualifier(Select, "Text", Q));
    EXPECT_EQ(Q, "X");
    EXPECT_FALSE(FindQualifier(Select, "Plain", Q));
}

TEST(FieldList, TheFirstEntryOfAFieldWinsAndNamesAreCutAt30) {
    TmvFieldList L;
    L.AddNames(" Body ", " Docs ", "d");
    L.AddNames("Body", "Notes", "");
    const std::string Long(31, 'F');
    L.AddNames(Long, "Wide", "");
    EXPECT_EQ(L.FindTableName("Body"), "Docs.");
    EXPECT_EQ(L.FindTableName("body"), "") << "field names match exactly";
    EXPECT_EQ(L.Items(2).FieldName, std::string(30, 'F'));
    EXPECT_EQ(L.FindTableName(Long), "") << "a longer name never matches its cut entry";
}

}  // namespace
