// Prepared queries against the local server: the procedure the query creates runs by RPC
// with typed values and finds the same rows as the text with literals, for every parameter
// type; long strings arrive whole.
#include "tests/query/LocalFixture.h"

#include "components/ServerErrors.h"
#include "host/classes/Stream.h"
#include "host/db/Field.h"

#include <functional>
#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Runs a query with its parameter written as a literal and again through a prepared procedure, and
// expects the same keys both ways. In table pt row 1 holds the values searched for, row 2 other
// values, some of them near misses, and row 3 a key and NULLs. A TypeCase pairs a condition with a
// function that fills the parameter, and Keys turns the rows found into text. The last two tests
// need no table and measure the received value with datalength.
class LocalPrepare : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table pt (k int not null, i int null, s smallint null, b bit null, f float null, "
             "m money null, d datetime null, str varchar(20) null, vb varbinary(10) null, bn binary(4) null, "
             "big bigint null, dec decimal(38, 10) null, g uniqueidentifier null)");
        Exec("insert into pt values (1, 70000, -3, 1, 0.1, 12.5, '20240131 14:05:09.123', 'O''Brien', "
             "0x0100ff, 0x01020304, 9223372036854775807, 1234567890123456789012345678.0123456789, "
             "'6F9619FF-8B86-D011-B42D-00C04FC964FF')");
        // The bigint and the decimal miss those of row 1 by one in the last digit; if either went
        // through a double on its way, the two rows could no longer be told apart.
        Exec("insert into pt values (2, 1, 1, 0, 2.5, 1, '20240101', '', 0x00, 0x00000000, "
             "9223372036854775806, 1234567890123456789012345678.0123456788, "
             "'00000000-0000-0000-0000-000000000001')");
        Exec("insert into pt (k) values (3)");
    }

    // The keys of the rows Sql finds with P given by Give, prepared or not, as "1,2".
    static std::string Keys(const std::string& Sql, const std::function<void(TParam&)>& Give, bool Prepared) {
        auto Q = NewQuery(Sql);
        // The value comes before Prepare, so the parameter's type is already set when the
        // procedure is created.
        Give(*Q->ParamByName("p"));
        if (Prepared)
            Q->Prepare();
        Q->Open();
        std::string Keys;
        for (; !Q->Eof(); Q->Next())
            Keys += (Keys.empty() ? "" : ",") + Q->FieldByName("k")->AsString();
        return Keys;
    }
};

// The length comes from the string's size, so zero bytes inside the value do not end it; callers
// build their strings with an explicit size for the same reason.
void GiveBytes(TParam& P, TFieldType Type, const std::string& Bytes) {
    host::TMemoryStream Stream;
    Stream.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    P.LoadFromStream(Stream, Type);
}

struct TypeCase {
    const char* Name;
    const char* Where;
    std::function<void(TParam&)> Give;
    const char* Keys;
};

TEST_F(LocalPrepare, PreparedAndLiteralRunsFindTheSameRowsForEveryType) {
    // For the datetime, 45322 is the day 2024-01-31 and the fraction is 50709.123 of 86400
    // seconds, 14:05:09.123. For the null integer, isnull puts -1 on both sides, a value no row
    // holds in i, so only row 3 matches.
    const TypeCase Cases[] = {
        {"integer", "i = :p", [](TParam& P) { P.SetAsInteger(70000); }, "1"},
        {"smallint", "s = :p", [](TParam& P) { P.SetAsSmallInt(-3); }, "1"},
        {"float", "f = :p", [](TParam& P) { P.SetAsFloat(0.1); }, "1"},
        {"currency", "m = :p", [](TParam& P) { P.SetAsCurrency(12.5); }, "1"},
        {"datetime", "d = :p", [](TParam& P) { P.SetAsDateTime(45322 + (14 * 3600 + 5 * 60 + 9.123) / 86400); }, "1"},
        {"string", "str = :p", [](TParam& P) { P.SetAsString("O'Brien"); }, "1"},
        {"bytes", "bn = :p", [](TParam& P) { GiveBytes(P, ftBytes, std::string("\x01\x02\x03\x04", 4)); }, "1"},
        {"varbytes", "vb = :p", [](TParam& P) { GiveBytes(P, ftVarBytes, std::string("\x01\x00\xff", 3)); }, "1"},
        {"null integer", "isnull(i, -1) = isnull(:p, -1)", [](TParam& P) { P.SetDataType(ftInteger); P.Clear(); }, "3"},
        {"large integer", "big = :p", [](TParam& P) { P.SetAsLargeInt(9223372036854775807); }, "1"},
        {"exact decimal", "dec = :p", [](TParam& P) { P.SetAsFMTBCD("1234567890123456789012345678.0123456789"); }, "1"},
        {"guid", "g = :p", [](TParam& P) { P.SetAsGuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"); }, "1"},
    };
    for (const TypeCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Sql = std::string("select k from pt where ") + C.Where + " order by k";
        EXPECT_EQ(Keys(Sql, C.Give, false), C.Keys);
        EXPECT_EQ(Keys(Sql, C.Give, true), C.Keys);
    }
}

// A prepared Boolean is the bit 1 or 0, and a null one travels as 0.
TEST_F(LocalPrepare, PreparedBooleansAreBitsAndANullOneIsFalse) {
    // The null case finds row 2, where b is 0, and not row 3, where b is NULL: comparing with a
    // real NULL would find no row at all.
    const TypeCase Cases[] = {
        {"true", "b = :p", [](TParam& P) { P.SetAsBoolean(true); }, "1"},
        {"false", "b = :p", [](TParam& P) { P.SetAsBoolean(false); }, "2"},
        {"null", "b = :p", [](TParam& P) { P.SetDataType(ftBoolean); P.Clear(); }, "2"},
    };
    for (const TypeCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(Keys(std::string("select k from pt where ") + C.Where, C.Give, true), C.Keys);
    }
}

TEST_F(LocalPrepare, LongBinaryValuesArriveWhole) {
    for (const TFieldType Type : {ftBytes, ftVarBytes}) {
        SCOPED_TRACE(static_cast<int>(Type));
        auto Q = NewQuery("select datalength(:p) as n");
        // 9000 bytes is more than the 8000 a varbinary(n) can be declared with, so a cut at that
        // limit would show.
        GiveBytes(*Q->ParamByName("p"), Type, std::string(9000, '\x07'));
        Q->Prepare();
        Q->Open();
        EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 9000);
    }
}

TEST_F(LocalPrepare, StringsArriveWholeAndEmptyOnesAsTheLibraryPassesThem) {
    auto Q = NewQuery("select datalength(:p) as n, :p as v");
    Q->ParamByName("p")->SetAsString(std::string(10000, 'x') + "end");
    Q->Prepare();
    Q->Open();
    // 10000 characters and the three of "end" make 10003; a value cut short would show in the
    // count.
    EXPECT_EQ(Q->FieldByName("n")->AsInteger(), 10003);
    Q->Close();

    // Closing dropped the procedure with the process; the next open prepares again.
    Q->ParamByName("p")->SetAsString("");
    Q->Prepare();
    Q->Open();
    // datalength of NULL is NULL, while a real empty string would give 0.
    EXPECT_TRUE(Q->FieldByName("n")->IsNull()) << "a zero length is how the library says NULL";
}

}  // namespace
