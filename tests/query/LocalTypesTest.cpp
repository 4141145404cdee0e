// Every column type read back through the local server and FreeTDS exactly as stored, with
// NULLs and the limits of each type, and the record layout of a known result.
#include "tests/query/LocalFixture.h"

#include "host/db/Field.h"
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Strings.h"

#include <charconv>
#include <cstring>
#include <functional>

using namespace rowfeed;
using query_test::LocalQuery;

namespace {

// Without a precision, to_chars writes the fewest digits that still read back as the same double,
// so comparing texts compares the values exactly. It takes whichever of the plain and exponent
// forms is shorter: -0.0001 comes out as -1e-04. No terminator is written, so the string is built
// from the range that ends at R.ptr.
std::string Shortest(double Value) {
    char Text[64];
    auto R = std::to_chars(Text, Text + sizeof Text, Value);
    return std::string(Text, R.ptr);
}

std::string Hex(const std::string& Bytes) {
    std::string Text;
    // Taking each byte as unsigned keeps values from 0x80 up from turning negative on the way to
    // IntToHex. Two digits per byte keep leading zeros, so the bytes 1 and 2 give 0102, and an
    // empty value gives an empty text.
    for (unsigned char C : Bytes)
        Text += host::IntToHex(C, 2);
    return Text;
}

// A field's value as text: NULL, exact floats, milliseconds, hexadecimal bytes, and for a
// text or image column the length its descriptor records.
std::string ValueText(TRowfeed& Q, host::TField& F) {
    // Text and image fields are reported by descriptor instead of content, so this branch comes
    // before the general NULL test and takes NULL from the result of GetFieldData.
    if (F.DataType() == host::ftBlob || F.DataType() == host::ftMemo) {
        std::byte Descriptor[32];
        if (!Q.GetFieldData(&F, Descriptor))
            return "NULL";
        std::int32_t Length, Index;
        // The length lies at byte 24 and the index at byte 28 of the descriptor. They are copied
        // out because a byte array need not be aligned for a 32-bit integer. The tests here expect
        // index -1 for a value read from the server and a position in BlobValues for one set in a
        // new record.
        std::memcpy(&Length, Descriptor + 24, 4);
        std::memcpy(&Index, Descriptor + 28, 4);
        return "len " + std::to_string(Length) + " at " + std::to_string(Index);
    }
    // NULL is settled before the accessors run, so the expected tables can tell a NULL from an
    // empty string, a zero or false.
    if (F.IsNull())
        return "NULL";
    switch (F.DataType()) {
    case host::ftFloat:
    case host::ftCurrency:
        return Shortest(F.AsFloat());
    case host::ftDateTime:
        return host::FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", F.AsDateTime());
    case host::ftBytes:
    case host::ftVarBytes:
        return Hex(F.AsString());
    case host::ftBoolean:
        return F.AsBoolean() ? "true" : "false";
    default:
        return F.AsString();
    }
}

// The table is created once and shared by the tests of this fixture. They cancel their edits
// instead of posting them, so each one finds the same four rows; a test that posted would change
// what the others read.
class LocalTypes : public LocalQuery {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base class's one of the same name, so the base setup has
        // to be called explicitly, and before the first Exec.
        LocalQuery::SetUpTestSuite();
        Exec("create table types (id int not null, i int null, si smallint null, ti tinyint null,"
             " b bit null, f float null, r real null, m money null, sm smallmoney null,"
             " dt datetime null, sdt smalldatetime null, c char(5) null, vc varchar(10) null,"
             " bin binary(4) null, vb varbinary(6) null, n numeric(10,2) null,"
             " d decimal(18,4) null, tx text null, im image null, bi bigint null,"
             " wide decimal(38,10) null)");
        // Row 1 holds ordinary values, rows 2 and 3 mostly the lower and upper limits along with
        // empty values and a few NULLs, and row 4 NULL in every column but id.
        Exec("insert into types values (1, 42, -1234, 200, 1, 0.1, 0.1, 12.3456, -0.0001,"
             " '20240131 14:05:09.123', '20240131 14:05', 'ab', 'hello', 0x01020304, 0xABCDEF,"
             " 12345678.91, 12345.6789, 'some text', 0x0102, 9007199254740993, -0.0000000001)");
        Exec("insert into types values (2, -2147483648, -32768, 255, 0, -1.7976931348623157E308,"
             " 3.4E38, -922337203685477.5808, -214748.3648, '17530101', '19000101', '', '',"
             " 0x00, 0x, -99999999.99, 99999999999999.9999, '', NULL, -9223372036854775807,"
             " -9999999999999999999999999999.9999999999)");
        Exec("insert into types values (3, 2147483647, 32767, 0, NULL, 2.2250738585072014E-308,"
             " NULL, 922337203685477.5807, 214748.3647, '99991231 23:59:59.997',"
             " '20790606 23:59', 'abcde', 'abcdefghij', 0xFFFFFFFF, 0x010203040506, 0, 0, NULL, NULL,"
             " 9223372036854775807, 1234567890123456789012345678.0123456789)");
        Exec("insert into types values (4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL,"
             " NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    }
};

// One column with the field type it must map to and its expected ValueText in each row. Values is
// indexed from 0, so the row with id 1 is Values[0].
struct TypeCase {
    const char* Column;
    host::TFieldType Type;
    const char* Values[4];  // rows 1 to 4
};

// Float and money columns are compared as doubles. A real 0.1 widens to 0.10000000149011612. Near
// 922337203685477.5808 doubles are 0.125 apart, so the nearest is .625, whose shortest text ends
// in .6. Short values in char(5) and binary(4) come back padded: 'ab' with three spaces, 0x00 as
// four zero bytes. The empty text of row 2 is expected as NULL, while an empty varchar or
// varbinary stays an empty value.
const TypeCase Cases[] = {
    {"i", host::ftInteger, {"42", "-2147483648", "2147483647", "NULL"}},
    {"si", host::ftSmallint, {"-1234", "-32768", "32767", "NULL"}},
    {"ti", host::ftSmallint, {"200", "255", "0", "NULL"}},
    {"b", host::ftBoolean, {"true", "false", "NULL", "NULL"}},
    {"f", host::ftFloat, {"0.1", "-1.7976931348623157e+308", "2.2250738585072014e-308", "NULL"}},
    {"r", host::ftFloat, {"0.10000000149011612", "3.3999999521443642e+38", "NULL", "NULL"}},
    {"m", host::ftCurrency, {"12.3456", "-922337203685477.6", "922337203685477.6", "NULL"}},
    {"sm", host::ftCurrency, {"-1e-04", "-214748.3648", "214748.3647", "NULL"}},
    {"dt", host::ftDateTime,
     {"2024-01-31 14:05:09.123", "1753-01-01 00:00:00.000", "9999-12-31 23:59:59.997", "NULL"}},
    {"sdt", host::ftDateTime,
     {"2024-01-31 14:05:00.000", "1900-01-01 00:00:00.000", "2079-06-06 23:59:00.000", "NULL"}},
    {"c", host::ftString, {"ab   ", "     ", "abcde", "NULL"}},
    {"vc", host::ftString, {"hello", "", "abcdefghij", "NULL"}},
    {"bin", host::ftBytes, {"01020304", "00000000", "FFFFFFFF", "NULL"}},
    // A varbinary value keeps its own length: never padded to the column's.
    {"vb", host::ftVarBytes, {"ABCDEF", "", "010203040506", "NULL"}},
    // Exact decimals keep every digit and the column's scale.
    {"n", host::ftFMTBcd, {"12345678.91", "-99999999.99", "0.00", "NULL"}},
    {"d", host::ftFMTBcd, {"12345.6789", "99999999999999.9999", "0.0000", "NULL"}},
    {"wide", host::ftFMTBcd,
     {"-0.0000000001", "-9999999999999999999999999999.9999999999", "1234567890123456789012345678.0123456789",
      "NULL"}},
    // 2^53 + 1 has no double; a large integer keeps it.
    {"bi", host::ftLargeint, {"9007199254740993", "-9223372036854775807", "9223372036854775807", "NULL"}},
    {"tx", host::ftMemo, {"len 9 at -1", "NULL", "NULL", "NULL"}},
    {"im", host::ftBlob, {"len 2 at -1", "NULL", "NULL", "NULL"}},
};

TEST_F(LocalTypes, EveryColumnTypeReadsBackExactly) {
    // The loop matches rows to expected values by position, so the result must be ordered by id;
    // the check of id against Row + 1 confirms the pairing.
    auto Q = NewQuery("select * from types order by id");
    Q->Open();
    for (int Row = 0; Row < 4; ++Row) {
        ASSERT_FALSE(Q->Eof());
        ASSERT_EQ(Q->FieldByName("id")->AsInteger(), Row + 1);
        for (const auto& C : Cases) {
            SCOPED_TRACE(std::string(C.Column) + " row " + std::to_string(Row + 1));
            host::TField* F = Q->FieldByName(C.Column);
            // ValueText chooses its conversion by the field's type, so a wrong type ends the test
            // here instead of giving a confusing difference in the text.
            ASSERT_EQ(F->DataType(), C.Type);
            EXPECT_EQ(ValueText(*Q, *F), C.Values[Row]);
        }
        Q->Next();
    }
    EXPECT_TRUE(Q->Eof());
}

// Values written while editing go back into the column's own form and read back as the
// column would hold them.
TEST_F(LocalTypes, EditedValuesReadBackInTheColumnsOwnForm) {
    // The cursor stands on row 1 after Open, so that is the record edited, and its stored values
    // (42 in i, 200 in ti) are the starting point for the checks below.
    auto Q = NewQuery("select * from types order by id");
    Q->SetOptions({LocalEdit});
    Q->Open();
    Q->Edit();
    struct WriteCase {
        const char* Column;
        std::function<void(host::TField&)> Write;
        const char* Reads;
    };
    // The expected text shows the column's form and not the value passed in: 0.3 in a real column
    // becomes the nearest single, 0.30000001192092896 as a double, and a datetime gains its
    // milliseconds. A char(5) value written here reads back as xyz without padding, unlike the
    // padded one from the server.
    const WriteCase Writes[] = {
        {"i", [](host::TField& F) { F.SetAsInteger(-7); }, "-7"},
        {"ti", [](host::TField& F) { F.SetAsInteger(255); }, "255"},
        {"b", [](host::TField& F) { F.SetAsBoolean(false); }, "false"},
        {"r", [](host::TField& F) { F.SetAsFloat(0.3); }, "0.30000001192092896"},
        {"m", [](host::TField& F) { F.SetAsFloat(-12.5); }, "-12.5"},
        {"sm", [](host::TField& F) { F.SetAsFloat(3.25); }, "3.25"},
        {"n", [](host::TField& F) { F.SetAsFloat(-3.25); }, "-3.25"},
        {"dt", [](host::TField& F) { F.SetAsString("1999-12-31 23:59:58"); }, "1999-12-31 23:59:58.000"},
        {"c", [](host::TField& F) { F.SetAsString("xyz"); }, "xyz"},
        {"vc", [](host::TField& F) { F.SetAsString("0123456789"); }, "0123456789"},
        {"si", [](host::TField& F) { F.Clear(); }, "NULL"},
    };
    for (const auto& W : Writes) {
        SCOPED_TRACE(W.Column);
        host::TField* F = Q->FieldByName(W.Column);
        W.Write(*F);
        EXPECT_EQ(ValueText(*Q, *F), W.Reads);
    }
    // A tinyint ends at 255, so 256 is refused. The 255 expected next is the value written in the
    // loop above, not the 200 stored on the server.
    EXPECT_THROW(Q->FieldByName("ti")->SetAsInteger(256), host::EDatabaseError);
    EXPECT_EQ(ValueText(*Q, *Q->FieldByName("ti")), "255") << "a refused value leaves the old one";
    // OldValue still gives the 42 that was read although the field now holds -7, and Cancel brings
    // that 42 back as the current value.
    EXPECT_EQ(Q->FieldByName("i")->OldValue().AsInteger(), 42);
    Q->Cancel();
    EXPECT_EQ(Q->FieldByName("i")->AsInteger(), 42);
}

// BLOB values of records without a value on the server join the query's BLOB value list.
TEST_F(LocalTypes, BlobValuesOfNewRecordsGoToTheValueList) {
    auto Q = NewQuery("select id, tx from types order by id");
    Q->SetOptions({LocalEdit});
    Q->Open();
    Q->Append();
    host::TField* Text = Q->FieldByName("tx");
    std::byte Descriptor[32];
    // A newly appended record has no value in tx yet, which GetFieldData reports by returning
    // false.
    EXPECT_FALSE(Q->GetFieldData(Text, Descriptor));
    const std::string First = "first", Second = "second value";
    // For a text field SetFieldData is handed the address of a std::string, while GetFieldData
    // fills a 32-byte descriptor, so the two calls do not exchange the same kind of buffer.
    Q->SetFieldData(Text, &First);
    ASSERT_TRUE(Q->GetFieldData(Text, Descriptor));
    std::int32_t Length, Index;
    std::memcpy(&Length, Descriptor + 24, 4);
    std::memcpy(&Index, Descriptor + 28, 4);
    EXPECT_EQ(Index, 1);
    EXPECT_EQ(Length, 5);
    Q->SetFieldData(Text, &Second);
    // Descriptor is a local buffer, so it has to be fetched again to show the state after the
    // second write.
    Q->GetFieldData(Text, Descriptor);
    std::memcpy(&Index, Descriptor + 28, 4);
    EXPECT_EQ(Index, 1) << "written again, the same entry";
    // The value has index 1 and the list counts from 0, so a count of 2 means the second write
    // replaced the text at index 1 without adding an entry.
    EXPECT_EQ(Q->BlobValues()->Count(), 2);
    EXPECT_EQ(Q->BlobValues()->Strings(1), Second);
    Q->Cancel();
}

TEST_F(LocalTypes, FieldDefinitionsFollowTheColumns) {
    // The last column is an expression without a name; as the ninth column it is given the name
    // Field9.
    auto Q = NewQuery("select id, c, vc, bin, vb, tx, dt, sdt, id + 1 from types");
    // Update fills the definitions without opening the query, which the final check on Active
    // confirms.
    Q->FieldDefs().Update();
    struct Def { const char* Name; host::TFieldType Type; int Size; bool Required; };
    const Def Expected[] = {
        {"id", host::ftInteger, 0, true},  {"c", host::ftString, 5, false},
        {"vc", host::ftString, 10, false}, {"bin", host::ftBytes, 4, false},
        {"vb", host::ftVarBytes, 6, false}, {"tx", host::ftMemo, 0, false},
        {"dt", host::ftDateTime, 0, false}, {"sdt", host::ftDateTime, 0, false},
        {"Field9", host::ftInteger, 0, false},
    };
    ASSERT_EQ(Q->FieldDefs().Count(), 9);
    for (int I = 0; I < 9; ++I) {
        SCOPED_TRACE(Expected[I].Name);
        // FieldDefs is indexed from 0 but FieldNo counts from 1, hence the I + 1 below. Size is
        // the declared length for string and binary columns and 0 for the others.
        const host::TFieldDef& D = Q->FieldDefs()[I];
        EXPECT_EQ(D.Name(), Expected[I].Name);
        EXPECT_EQ(D.DataType(), Expected[I].Type);
        EXPECT_EQ(D.Size(), Expected[I].Size);
        EXPECT_EQ(D.FieldNo(), I + 1);
    }
    EXPECT_TRUE(Q->FieldDefs()[0].Required());
    // ColumnType counts columns from 1, so 5 is vb and 4 is bin.
    EXPECT_EQ(Q->ColumnType(5), mvSQLdb::SQLVARBINARY);
    EXPECT_EQ(Q->ColumnType(4), mvSQLdb::SQLBINARY);
    EXPECT_FALSE(Q->Active());
}

TEST_F(LocalQuery, TheRecordLayoutOfAKnownResult) {
    Exec("create table layout (a int not null, b varchar(20) null, c datetime not null)");
    Exec("insert into layout values (1, NULL, '20240131')");
    auto Q = NewQuery("select a, b, c from layout");
    Q->Open();
    // Each field takes its data size plus 2 bytes: a is 4 + 2, so b starts at 6; b is 20 + 2, so c
    // starts at 28; c is 8 + 2, so the data ends at 38. The NULL in b still takes its full width.
    // The bookmark follows at 38, and the whole buffer is 6 bytes longer than the data.
    EXPECT_EQ(Q->FieldOffset(1), 0);
    EXPECT_EQ(Q->FieldOffset(2), 6);
    EXPECT_EQ(Q->FieldOffset(3), 28);
    EXPECT_EQ(Q->DataSize(), 38);
    EXPECT_EQ(Q->BookmarkOfs(), 38);
    EXPECT_EQ(Q->RecBufSize(), 44);
    EXPECT_TRUE(Q->FieldByName("b")->IsNull());
}

TEST_F(LocalQuery, RecordsLargerThanSixtyFourKilobytesAreLaidOutWithoutWrapping) {
    std::string Columns, Values;
    for (int I = 1; I <= 9; ++I) {
        Columns += (I > 1 ? ", v" : "v") + std::to_string(I) + " varchar(8000) null";
        // The letter follows the column number, 'b' for v1 up to 'j' for v9, so a field read from
        // the wrong offset shows another letter. Ten characters per column keep the stored row
        // small while the declared widths make the record large.
        Values += (I > 1 ? ", '" : "'") + std::string(10, static_cast<char>('a' + I)) + "'";
    }
    Exec("create table wide (" + Columns + ")");
    Exec("insert into wide values (" + Values + ")");
    auto Q = NewQuery("select * from wide");
    Q->Open();
    // Nine fields of 8000 + 2 bytes make 72018, more than 16 bits can hold. The last field starts
    // at 64016 and runs past 65535.
    EXPECT_EQ(Q->DataSize(), 9 * 8002);
    EXPECT_GT(Q->RecBufSize(), 65535);
    EXPECT_EQ(Q->FieldByName("v9")->AsString(), std::string(10, 'j'));
    EXPECT_EQ(Q->FieldOffset(9), 8 * 8002);
}

TEST_F(LocalQuery, FixedLengthRequiredStringsLoseOnlyTheirTrailingPadding) {
    Exec("create table padded (k char(8) not null)");
    // The server pads the value to eight characters. Reading drops the four trailing spaces but
    // keeps the two leading ones; the nullable char(5) column of LocalTypes, in contrast, keeps
    // its padding.
    Exec("insert into padded values ('  ab')");
    auto Q = NewQuery("select k from padded");
    Q->Open();
    EXPECT_EQ(Q->FieldByName("k")->AsString(), "  ab");
}

}  // namespace
