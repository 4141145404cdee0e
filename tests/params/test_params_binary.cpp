// The binary form of each parameter type, both ways, and its record-buffer variant.
#include "components/Params.h"

#include "host/classes/Stream.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace rowfeed;

namespace {

// Writes two upper-case digits per byte, so a failed comparison shows zero and control bytes too:
// the bytes 0 and 255 come out as 00FF.
std::string Hex(const std::string& Bytes)
{
    static const char Digits[] = "0123456789ABCDEF";
    std::string Out;
    // The loop variable must be unsigned. Where char is signed, a byte of 0xFF would be -1, and
    // shifting it would index in front of Digits.
    for (unsigned char B : Bytes) {
        Out += Digits[B >> 4];
        Out += Digits[B & 15];
    }
    return Out;
}

// Copies the value as it lies in memory, so the expected bytes follow the machine's own byte
// order. The size comes from T, which is why the narrow cases name it: a plain -1 would give four
// bytes where a smallint has two.
template <class T>
std::string BytesOf(T Value)
{
    std::string Out(sizeof Value, '\0');
    std::memcpy(Out.data(), &Value, sizeof Value);
    return Out;
}

// The bytes GetData writes, GetDataSize of them (plus the terminator for texts).
std::string DataOf(const TParam& P)
{
    // GetData is given no buffer size, so sixteen spare bytes of 0x5A follow the form to take and
    // reveal an overrun.
    std::string Buffer(P.GetDataSize() + 16, '\x5A');
    P.GetData(Buffer.data());
    const bool Text = P.DataType() == ftString || P.DataType() == ftMemo;
    // GetDataSize leaves out the terminator of a text. For "abc" it is 3, the zero sits at index
    // 3, and the first byte that must still be 0x5A is at index 4.
    EXPECT_EQ(Buffer[P.GetDataSize() + (Text ? 1 : 0)], '\x5A') << "GetData wrote past its size";
    return Buffer.substr(0, P.GetDataSize() + (Text ? 1 : 0));
}

// Gives a parameter a type and content through the stream reader, for types the table does not
// reach with a SetAs call. Nothing here rewinds the stream, so the cases count on LoadFromStream
// to take the bytes from the start.
void Load(TParam& P, const std::string& Bytes, TFieldType Type)
{
    host::TMemoryStream S;
    S.WriteBuffer(Bytes.data(), static_cast<std::int64_t>(Bytes.size()));
    P.LoadFromStream(S, Type);
}

// Set brings a new parameter into the state under test and Bytes is the exact form expected from
// it. Bytes is a std::string because forms may contain zeros.
struct FormCase {
    const char* What;
    std::function<void(TParam&)> Set;
    std::string Bytes;
};

// Rows whose bytes include a zero pass an explicit length, as a bare literal would stop at the
// zero. Dates count days with 1899-12-30 as day 693594, so 36526 becomes 693594 + 36526 = 730120.
// Times are milliseconds of the day, 0.5 * 86400000 = 43200000. A date-time joins both in one
// double: for value 0 it is 693594 * 86400000 = 59926521600000.
const FormCase FormCases[] = {
    {"string with terminator", [](TParam& P) { P.SetAsString("abc"); }, std::string("abc\0", 4)},
    {"cleared string is the text 0", [](TParam& P) { P.SetAsString("abc"); P.Clear(); }, std::string("0\0", 2)},
    {"memo", [](TParam& P) { P.SetAsMemo("m"); }, std::string("m\0", 2)},
    {"smallint -1", [](TParam& P) { P.SetAsSmallInt(-1); }, BytesOf<std::int16_t>(-1)},
    {"word keeps the low 16 bits", [](TParam& P) { P.SetAsWord(0x12345); }, BytesOf<std::uint16_t>(0x2345)},
    {"integer", [](TParam& P) { P.SetAsInteger(-123456); }, BytesOf<std::int32_t>(-123456)},
    {"true is all bits set", [](TParam& P) { P.SetAsBoolean(true); }, "\xFF\xFF"},
    {"false", [](TParam& P) { P.SetAsBoolean(false); }, std::string(2, '\0')},
    {"float", [](TParam& P) { P.SetAsFloat(0.1); }, BytesOf(0.1)},
    {"currency is a double", [](TParam& P) { P.SetAsCurrency(1.5); }, BytesOf(1.5)},
    {"date 2000-01-01 is day 730120", [](TParam& P) { P.SetAsDate(36526); }, BytesOf<std::int32_t>(730120)},
    {"time 12:00 is 43200000 ms", [](TParam& P) { P.SetAsTime(0.5); }, BytesOf<std::int32_t>(43200000)},
    {"date-time 1899-12-30 00:00", [](TParam& P) { P.SetAsDateTime(0); }, BytesOf(59926521600000.0)},
    {"date-time with milliseconds", [](TParam& P) { P.SetAsDateTime(36526.5 + 7.0 / 86400000); },
     BytesOf(730120.0 * 86400000 + 43200007)},
    {"bytes without terminator", [](TParam& P) { Load(P, std::string("\0\1", 2), ftVarBytes); }, std::string("\0\1", 2)},
    {"blob", [](TParam& P) { P.SetAsBlob("xy"); }, "xy"},
    {"autoinc", [](TParam& P) { Load(P, "77", ftAutoInc); }, BytesOf<std::int32_t>(77)},
    {"cursor writes nothing", [](TParam& P) { P.SetDataType(ftCursor); }, ""},
};

}  // namespace

TEST(ParamBinary, EachTypeWritesItsForm)
{
    for (const auto& C : FormCases) {
        SCOPED_TRACE(C.What);
        TParam P;
        C.Set(P);
        EXPECT_EQ(Hex(DataOf(P)), Hex(C.Bytes));
    }
}

// Writes each form, reads it into a second parameter of the same type and writes it again.
// Comparing the two byte strings covers all types without a typed getter for each.
TEST(ParamBinary, FixedFormsReadBackThroughTheTypedSetter)
{
    for (const auto& C : FormCases) {
        TParam Source;
        C.Set(Source);
        // SetData raises for these two types, as the rows of ErrorCases show.
        if (Source.DataType() == ftVarBytes || Source.DataType() == ftBlob)
            continue;    // read back through SetBlobData, not SetData
        SCOPED_TRACE(C.What);
        const std::string Bytes = DataOf(Source);
        TParam P;
        // The type has to be set first: SetData receives only a pointer and chooses the layout by
        // DataType.
        P.SetDataType(Source.DataType());
        P.SetData(Bytes.data());
        EXPECT_EQ(Hex(DataOf(P)), Hex(Bytes));
        // An autoinc value comes back through the integer setter, so the parameter ends as
        // ftInteger; the other types keep theirs.
        EXPECT_EQ(P.DataType(), Source.DataType() == ftAutoInc ? ftInteger : Source.DataType());
        EXPECT_EQ(P.Bound(), P.DataType() != ftCursor) << "a cursor only resets its value";
    }
}

// One parameter is retyped before each read, so the same call decodes three layouts. Day 730120
// less 693594 gives 36526, and 43200000 ms of 86400000 give 0.5.
TEST(ParamBinary, DateFormsReadBackAsDates)
{
    TParam P;
    P.SetDataType(ftDate);
    const std::int32_t Day = 730120;
    P.SetData(&Day);
    EXPECT_DOUBLE_EQ(P.GetAsDateTime(), 36526);
    P.SetDataType(ftTime);
    const std::int32_t Noon = 43200000;
    P.SetData(&Noon);
    EXPECT_DOUBLE_EQ(P.GetAsDateTime(), 0.5);
    P.SetDataType(ftDateTime);
    // The first term is day 0 and the second adds one day, so the result is 1.0 once the 0.4 is
    // dropped. Doubles of this size are 1/128 apart, so the fraction does survive the addition.
    const double MSecs = 59926521600000.0 + 86400000.0 + 0.4;    // rounds to the whole millisecond
    P.SetData(&MSecs);
    EXPECT_DOUBLE_EQ(P.GetAsDateTime(), 1.0);
}

namespace {

// The three calls have separate flags because they refuse different types: ftTypedBinary can be
// written but has no size, and ftBCD raises for size and writing but not for SetData. Message
// applies to whichever calls raise.
struct ErrorCase {
    TFieldType Type;
    bool SizeRaises;
    bool GetRaises;
    bool SetRaises;
    const char* Message;
};

const ErrorCase ErrorCases[] = {
    {ftUnknown, true, true, true, "Field 'p' is of undefined type."},
    {ftBCD, true, true, false, "Field 'p' has an unsupported type."},
    {ftTypedBinary, true, false, true, "Field 'p' has an unsupported type."},
    {ftBytes, false, false, true, "Field 'p' has an unsupported type."},
    {ftVarBytes, false, false, true, "Field 'p' has an unsupported type."},
    {ftBlob, false, false, true, "Field 'p' has an unsupported type."},
    {ftGraphic, false, false, true, "Field 'p' has an unsupported type."},
    {static_cast<TFieldType>(23), true, true, true, "Field 'p' has an unsupported type."},
};

// Runs the call and compares the whole message, not just the exception type. An exception of
// another class is not caught here and fails the test through the framework.
template <class F>
void ExpectDatabaseError(F&& Call, bool Raises, const char* Message)
{
    if (!Raises) {
        EXPECT_NO_THROW(Call());
        return;
    }
    try {
        Call();
        ADD_FAILURE() << "no error";
    } catch (const host::EDatabaseError& E) {
        EXPECT_STREQ(E.what(), Message);
    }
}

}  // namespace

TEST(ParamBinary, UndefinedAndUnsupportedTypesRaiseNamingTheParameter)
{
    for (const auto& C : ErrorCases) {
        SCOPED_TRACE(static_cast<int>(C.Type));
        TParams L;
        // The parameter is created with the name that the expected messages quote.
        TParam& P = *L.CreateParam(ftUnknown, "p", ptInput);
        P.SetDataType(C.Type);
        char Buffer[64] = {};
        ExpectDatabaseError([&] { P.GetDataSize(); }, C.SizeRaises, C.Message);
        ExpectDatabaseError([&] { P.GetData(Buffer); }, C.GetRaises, C.Message);
        ExpectDatabaseError([&] { P.SetData(Buffer); }, C.SetRaises, C.Message);
        // This also holds for ftBCD, where SetData returns without an error: neither the type nor
        // the bound flag may change.
        EXPECT_EQ(P.DataType(), C.Type) << "a refused SetData leaves the parameter as it was";
        EXPECT_FALSE(P.Bound());
    }
}

TEST(ParamBinary, SetDataOfBCDChangesNothing)
{
    TParam P;
    P.SetAsBCD(host::Currency(3));
    const double Ignored = 9;
    P.SetData(&Ignored);
    EXPECT_EQ(P.GetAsBCD(), host::Currency(3));
}

TEST(ParamBinary, SizedSetDataRefusesAShortForm)
{
    TParam P;
    P.SetAsInteger(1);
    const char Two[2] = {1, 2};
    // An integer needs four bytes and gets two. The error must come before the value is touched,
    // so the 1 is still there afterwards.
    EXPECT_THROW(P.SetData(Two, sizeof Two), host::EReadError);
    EXPECT_EQ(P.GetAsInteger(), 1);
    // Switches the parameter to a text type, because the size is treated differently there: it
    // limits the text instead of being a minimum.
    P.SetAsString("");
    P.SetData("abc", 2);    // a text without terminator ends at the size
    EXPECT_EQ(P.GetAsString(), "ab");
}

TEST(ParamBinary, DateFormsOutsideTheCalendarRaise)
{
    TParam P;
    P.SetDataType(ftDate);
    // Day 1 of this count is 0001-01-01, so day 0 is the first value below the calendar.
    const std::int32_t DayZero = 0;
    EXPECT_THROW(P.SetData(&DayZero), host::EConvertError);
    P.SetDataType(ftDateTime);
    const double Huge = 1e300;
    EXPECT_THROW(P.SetData(&Huge), host::EConvertError);
    // The setter accepts a date far before year 1; the range is checked only when the form is
    // written.
    P.SetAsDateTime(-1e9);
    char Buffer[8];
    EXPECT_THROW(P.GetData(Buffer), host::EConvertError);
}

// The record form reports at most 255 bytes for a text. A longer string, or a memo of any length,
// leaves the buffer untouched, which the 0x5A fill makes visible.
TEST(ParamBinary, RecordBufferFormSkipsLongTextsAndBlobs)
{
    TParam Long;
    Long.SetAsString(std::string(300, 'x'));
    EXPECT_EQ(Long.RecBufDataSize(), 255u);
    char Buffer[512];
    std::memset(Buffer, 0x5A, sizeof Buffer);
    Long.RecBufGetData(Buffer);
    EXPECT_EQ(Buffer[0], 0x5A);

    TParam Memo;
    Memo.SetAsMemo("short");
    EXPECT_EQ(Memo.RecBufDataSize(), 255u);
    Memo.RecBufGetData(Buffer);
    EXPECT_EQ(Buffer[0], 0x5A);

    TParam Short;
    // The longest text that is still copied. Its terminator lands at index 255, so the buffer
    // needs one byte more than the reported size.
    Short.SetAsString(std::string(255, 'y'));
    EXPECT_EQ(Short.RecBufDataSize(), 255u);
    Short.RecBufGetData(Buffer);
    EXPECT_EQ(Buffer[0], 'y');
    EXPECT_EQ(Buffer[255], '\0');

    // For a fixed-size type the record form has the ordinary size.
    TParam Int;
    Int.SetAsInteger(5);
    EXPECT_EQ(Int.RecBufDataSize(), 4u);
}
