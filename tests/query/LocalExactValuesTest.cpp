// Values that only survive when every layer keeps them whole: bigint beyond a double's
// 53 bits, decimals of 38 digits, varbinary values shorter than their column, the money and
// real limits. Each is written through an edit (its where clause built from the values read)
// or an insert, read back from the server, and compared as text. Values a column cannot hold
// are refused at the assignment, and nothing changes. Result column names arrive whole and
// unique.
#include "tests/query/LocalFixture.h"

#include "components/UpdateParams.h"
#include "host/db/FieldKinds.h"
#include "host/sysutils/Exceptions.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <utility>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

class LocalExact : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table exact (k int not null, bi bigint null, wide decimal(38,10) null,"
             " n numeric(10,2) null, vb varbinary(6) null, m money null, sm smallmoney null,"
             " r real null)");
        Exec("insert into exact values (1, 9007199254740993, 1234567890123456789012345678.0123456789,"
             " 12.5, 0xABCD, 12.3456, 1.5, 0.5)");
    }

    // Row k = 1 with every column, written back to exact with where clauses over all of them.
    static std::unique_ptr<TRowfeed> OpenRow() {
        auto Q = NewQuery("select k, bi, wide, n, vb, m, sm, r from exact where k = 1");
        TUpdateParams P;
        P.KeyFields()->SetText("k");
        P.UpdateFields()->SetText("k\nbi\nwide\nn\nvb\nm\nsm\nr");
        P.SetTableName("exact");
        P.SetUpdateMode(upWhereAll);
        Q->SetUpdateParams(&P);
        Q->Open();
        return Q;
    }

    static std::string Server(const std::string& Expression) {
        auto Check = NewQuery("select " + Expression + " as v from exact where k = 1");
        Check->Open();
        return Check->FieldByName("v")->AsString();
    }
};

TEST_F(LocalExact, EditedValuesReachTheServerWholeAndTheWhereClauseFindsTheRow) {
    struct Case {
        const char* Column;
        const char* Written;
        const char* Reads;
    };
    const Case Cases[] = {
        {"bi", "-9223372036854775807", "-9223372036854775807"},
        {"bi", "9223372036854775807", "9223372036854775807"},
        {"wide", "-9999999999999999999999999999.9999999999", "-9999999999999999999999999999.9999999999"},
        {"wide", "0.00000000005", "0.0000000001"},
        {"n", "-99999999.99", "-99999999.99"},
        {"sm", "214748.3647", "214748.3647"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.Column) + " = " + C.Written);
        auto Q = OpenRow();
        Q->Edit();
        Q->FieldByName(C.Column)->SetAsString(C.Written);
        EXPECT_EQ(Q->FieldByName(C.Column)->AsString(), C.Reads);
        Q->Post();
        EXPECT_EQ(Server(C.Column), C.Reads);
    }
}

// A money field carries a double, which cannot hold money's limits: the nearest double,
// just beyond a limit, is taken as the limit rather than refused.
TEST_F(LocalExact, MoneyLimitsAreWrittenThroughTheirNearestDoubles) {
    auto Q = OpenRow();
    Q->Edit();
    const std::pair<const char*, const char*> Limits[] = {
        {"m", "-922337203685477.5808"}, {"m", "922337203685477.5807"},
        {"sm", "-214748.3648"}, {"sm", "214748.3647"}};
    for (const auto& [Column, Limit] : Limits) {
        SCOPED_TRACE(Limit);
        host::TField* F = Q->FieldByName(Column);
        const double Nearest = std::strtod(Limit, nullptr);
        F->SetAsFloat(Nearest);
        EXPECT_EQ(F->AsFloat(), Nearest);
    }
    Q->Cancel();
}

TEST_F(LocalExact, TheKindsOwnAccessorsAndVariantsAreExact) {
    auto Q = OpenRow();
    Q->Edit();
    Q->FieldByName("bi")->SetAsString("9007199254740993");
    Q->FieldByName("wide")->SetAsString("1234567890123456789012345678.0123456789");
    Q->Post();
    auto* Big = dynamic_cast<host::TLargeintField*>(Q->FieldByName("bi"));
    ASSERT_NE(Big, nullptr);
    EXPECT_EQ(Big->AsLargeInt(), 9007199254740993);
    EXPECT_EQ(Big->AsVariant().AsInt64(), 9007199254740993);
    EXPECT_THROW(Big->AsInteger(), host::EDatabaseError) << "beyond 32 bits is not cut";
    auto* Wide = dynamic_cast<host::TFMTBCDField*>(Q->FieldByName("wide"));
    ASSERT_NE(Wide, nullptr);
    EXPECT_EQ(Wide->Precision(), 38);
    EXPECT_EQ(Wide->Size(), 10);
    EXPECT_EQ(host::BcdToStr(Wide->AsBcd()), "1234567890123456789012345678.0123456789");
    EXPECT_EQ(Wide->AsVariant().AsString(), "1234567890123456789012345678.0123456789");
    EXPECT_DOUBLE_EQ(Wide->AsFloat(), 1234567890123456789012345678.0123456789);
    EXPECT_THROW(Wide->AsCurrency(), host::EDatabaseError);
    EXPECT_EQ(host::CurrToStr(Q->FieldByName("n")->AsCurrency()), "12.5");
}

// 0xABCD in a varbinary(6) is two bytes in every direction: read, where clause, insert.
TEST_F(LocalExact, VarbinaryValuesKeepTheirOwnLength) {
    Exec("update exact set vb = 0xABCD where k = 1");
    auto Q = OpenRow();
    EXPECT_EQ(Q->FieldByName("vb")->AsString(), "\xAB\xCD");
    Q->Edit();
    Q->FieldByName("m")->SetAsFloat(1);
    Q->Post();
    EXPECT_EQ(Server("m"), "1") << "the where clause with vb found the row";
    Q->Edit();
    Q->FieldByName("vb")->SetAsString(std::string("\x00\x01\x00", 3));
    Q->Post();
    EXPECT_EQ(Server("datalength(vb)"), "3");
    Q->Append();
    Q->FieldByName("k")->SetAsInteger(2);
    Q->FieldByName("vb")->SetAsString("\x01\x02");
    Q->Post();
    auto Check = NewQuery("select datalength(vb) as l from exact where k = 2");
    Check->Open();
    EXPECT_EQ(Check->FieldByName("l")->AsInteger(), 2);
    Exec("delete from exact where k = 2");
}

// A value the column cannot hold is an error at the assignment; the record keeps its value
// and nothing reaches the server.
TEST_F(LocalExact, OutOfRangeValuesAreRefusedAtTheAssignment) {
    struct Case {
        const char* Column;
        std::function<void(host::TField&)> Write;
    };
    const Case Cases[] = {
        {"n", [](host::TField& F) { F.SetAsFloat(123456789.5); }},
        {"n", [](host::TField& F) { F.SetAsString("100000000"); }},
        {"wide", [](host::TField& F) { F.SetAsString("1e28"); }},
        {"m", [](host::TField& F) { F.SetAsFloat(1e20); }},
        {"sm", [](host::TField& F) { F.SetAsFloat(214748.3648); }},
        {"r", [](host::TField& F) { F.SetAsFloat(1e39); }},
        {"r", [](host::TField& F) { F.SetAsFloat(-1e39); }},
        {"bi", [](host::TField& F) { F.SetAsString("9223372036854775808"); }},
    };
    auto Q = OpenRow();
    for (const auto& C : Cases) {
        host::TField* F = Q->FieldByName(C.Column);
        SCOPED_TRACE(C.Column);
        const std::string Before = F->AsString();
        Q->Edit();
        EXPECT_THROW(C.Write(*F), host::EDatabaseError);
        EXPECT_EQ(F->AsString(), Before);
        Q->Post();
        EXPECT_EQ(Server(C.Column), Before);
    }
    EXPECT_THROW(Q->FieldByName("n")->SetAsString("12,5"), host::EDatabaseError) << "not a number";
}

TEST_F(LocalQuery, RepeatedColumnNamesGetSuffixesAndLongNamesStayWhole) {
    const std::string Long(200, 'q');
    auto Q = NewQuery("select 1 as id, 2 as id, 3 as id_1, 4 as id, 5 as " + Long);
    Q->Open();
    // A suffix is taken in column order: the second id takes id_1, so the column named
    // id_1 by the server becomes id_1_1.
    const char* Names[] = {"id", "id_1", "id_1_1", "id_2"};
    for (int I = 0; I < 4; ++I) {
        EXPECT_EQ(Q->Fields()[I]->FieldName(), Names[I]);
        EXPECT_EQ(Q->FieldByName(Names[I])->AsInteger(), I + 1);
        EXPECT_EQ(Q->ResultColumnName(I + 1), I == 2 ? "id_1" : "id") << "the server's name";
    }
    EXPECT_EQ(Q->FieldByName(Long)->AsInteger(), 5);
    EXPECT_EQ(Q->ResultColumnName(5), Long);
}

}  // namespace
