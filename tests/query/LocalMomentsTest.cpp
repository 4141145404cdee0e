// The date and time types of the newer dialect and uniqueidentifier, over the wire and back:
// date as a date field, time as a time field, datetime2 as a date-time field (to the
// millisecond, from year 1), datetimeoffset as its text with the offset, uniqueidentifier as
// a GUID field in canonical text. Edits and inserts reach the server, found again by where
// clauses over every column.
#include "tests/query/LocalFixture.h"

#include "components/UpdateParams.h"
#include "host/db/Field.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"

#include <string>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Reads, edits and refuses values of the newer date, time and GUID columns in one table built for
// the whole suite. Row 1 holds ordinary values, rows 2 and 3 the lower and upper limits, row 4
// NULLs. Values read are compared as text made by Text; values written are checked through Server,
// which asks the database with a query of its own. The edit test leaves row 1 changed, so the
// reading test, which expects the inserted values, has to run before it, as it does in declaration
// order.
class LocalMoments : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        LocalQuery::SetUpTestSuite();
        Exec("create table moments (k int not null, d date null, t time(3) null, d2 datetime2(3) null,"
             " dto datetimeoffset(3) null, g uniqueidentifier null)");
        // .124 in d2 is a value the older datetime cannot hold, as its steps there are .123 and
        // .127, so a rounding to it would show.
        Exec("insert into moments values (1, '2024-01-31', '14:05:09.123', '2024-01-31 14:05:09.124',"
             " '2024-01-31 14:05:09.123 +01:30', '6f9619ff-8b86-d011-b42d-00c04fc964ff')");
        // The offset's sign keeps the instant inside the type's range: midnight of year 1 at
        // -14:00 is 14:00 UTC that day, while at +14:00 it would fall before year 1. Row 3 mirrors
        // this at the upper end.
        Exec("insert into moments values (2, '0001-01-01', '00:00:00', '0001-01-01 00:00:00',"
             " '0001-01-01 00:00:00 -14:00', '00000000-0000-0000-0000-000000000000')");
        Exec("insert into moments values (3, '9999-12-31', '23:59:59.999', '9999-12-31 23:59:59.999',"
             " '9999-12-31 23:59:59.999 +14:00', '{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}')");
        Exec("insert into moments values (4, NULL, NULL, NULL, NULL, NULL)");
    }

    static std::unique_ptr<TRowfeed> OpenRow(int K) {
        auto Q = NewQuery("select k, d, t, d2, dto, g from moments where k = " + std::to_string(K));
        TUpdateParams P;
        P.KeyFields()->SetText("k");
        P.UpdateFields()->SetText("k\nd\nt\nd2\ndto\ng");
        P.SetTableName("moments");
        P.SetUpdateMode(upWhereAll);
        Q->SetUpdateParams(&P);
        Q->Open();
        return Q;
    }

    // A value as the shell shows it: dates, times of day and date-times with milliseconds.
    static std::string Text(host::TField& F) {
        if (F.IsNull())
            return "NULL";
        switch (F.DataType()) {
        case host::ftDate: return host::FormatDateTime("yyyy-mm-dd", F.AsDateTime());
        case host::ftTime: return host::FormatDateTime("hh:nn:ss.zzz", F.AsDateTime());
        case host::ftDateTime: return host::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", F.AsDateTime());
        default: return F.AsString();
        }
    }

    static std::string Server(int K, const std::string& Column) {
        // The cast makes the server write the text, so the check does not lean on the client's
        // date or GUID fields. A GUID takes 36 characters and a datetimeoffset(3) 30, so 40 is
        // enough.
        auto Check = NewQuery("select cast(" + Column + " as varchar(40)) as v from moments where k = " + std::to_string(K));
        Check->Open();
        return Check->FieldByName("v")->IsNull() ? "NULL" : Check->FieldByName("v")->AsString();
    }
};

TEST_F(LocalMoments, EachTypeReadsAsItsKindWithItsLimits) {
    struct Case {
        const char* Column;
        host::TFieldType Type;
        const char* Values[4];
    };
    const Case Cases[] = {
        {"d", host::ftDate, {"2024-01-31", "0001-01-01", "9999-12-31", "NULL"}},
        {"t", host::ftTime, {"14:05:09.123", "00:00:00.000", "23:59:59.999", "NULL"}},
        {"d2", host::ftDateTime, {"2024-01-31 14:05:09.124", "0001-01-01 00:00:00.000", "9999-12-31 23:59:59.999", "NULL"}},
        {"dto", host::ftString,
         {"2024-01-31 14:05:09.123 +01:30", "0001-01-01 00:00:00.000 -14:00", "9999-12-31 23:59:59.999 +14:00", "NULL"}},
        {"g", host::ftGuid,
         {"6F9619FF-8B86-D011-B42D-00C04FC964FF", "00000000-0000-0000-0000-000000000000",
          "FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "NULL"}},
    };
    auto Q = NewQuery("select * from moments order by k");
    Q->Open();
    // Row counts from 0 and k from 1, so Values[Row] belongs to k = Row + 1; this needs the order
    // by k above.
    for (int Row = 0; Row < 4; ++Row, Q->Next())
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(C.Column) + " row " + std::to_string(Row + 1));
            host::TField* F = Q->FieldByName(C.Column);
            EXPECT_EQ(F->DataType(), C.Type);
            EXPECT_EQ(Text(*F), C.Values[Row]);
        }
}

TEST_F(LocalMoments, EditsAndInsertsReachTheServer) {
    struct Case {
        const char* Column;
        const char* Written;
        const char* OnServer;
    };
    // The server's text may differ in form from what was written: a time without a fraction comes
    // back with .000, a braced lower-case GUID as bare upper case. Year 1000 lies before 1753,
    // where datetime begins.
    const Case Cases[] = {
        {"d", "1999-12-31", "1999-12-31"},
        {"t", "23:59:58", "23:59:58.000"},
        {"d2", "1000-06-15 08:30:00", "1000-06-15 08:30:00.000"},
        {"dto", "2000-02-29 12:00:00.500 -05:00", "2000-02-29 12:00:00.500 -05:00"},
        {"g", "{0e984725-c51c-4bf4-9960-e1c80e27aba0}", "0E984725-C51C-4BF4-9960-E1C80E27ABA0"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Column);
        // Opened anew for each column: the where clause compares all columns, so the record has to
        // carry what the previous round wrote to row 1.
        auto Q = OpenRow(1);
        Q->Edit();
        Q->FieldByName(C.Column)->SetAsString(C.Written);
        Q->Post();
        EXPECT_EQ(Server(1, C.Column), C.OnServer);
    }
    auto Q = OpenRow(1);
    Q->Append();
    Q->FieldByName("k")->SetAsInteger(5);
    Q->FieldByName("d2")->SetAsString("0002-03-04 05:06:07");
    Q->FieldByName("g")->SetAsString("0E984725-C51C-4BF4-9960-E1C80E27ABA0");
    Q->Post();
    EXPECT_EQ(Server(5, "d2"), "0002-03-04 05:06:07.000");
    EXPECT_EQ(Server(5, "g"), "0E984725-C51C-4BF4-9960-E1C80E27ABA0");
    Exec("delete from moments where k = 5");
}

TEST_F(LocalMoments, AGuidFieldRefusesWhatIsNotAGuid) {
    auto Q = OpenRow(2);
    Q->Edit();
    // One digit short (35 characters), then the right length of 36 but without hyphens, then text
    // that would end a quoted literal.
    for (const char* Bad : {"6F9619FF-8B86-D011-B42D-00C04FC964F", "6F9619FF8B86D011B42D00C04FC964FF1234",
                            "'); drop table moments; --"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(Q->FieldByName("g")->SetAsString(Bad), host::EDatabaseError);
        // The refused text leaves the old value and the edit in place, which is why the loop goes
        // on without another Edit.
        EXPECT_EQ(Q->FieldByName("g")->AsString(), "00000000-0000-0000-0000-000000000000");
    }
    Q->Cancel();
}

}  // namespace
