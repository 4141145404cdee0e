// One parameter's value: typed setters and getters, text entry, copying and loading.
#include "components/Params.h"

#include "host/classes/Stream.h"
#include "host/classes/StringList.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>

using namespace rowfeed;

// Not null and not bound are separate states: before any setter runs, the value is a real integer
// 0, which is why such a parameter is written as 0 and not as null.
TEST(ParamValue, FreshParameterIsUnknownZeroAndUnbound)
{
    TParam P(nullptr, ptInput);
    EXPECT_EQ(P.DataType(), ftUnknown);
    EXPECT_EQ(host::VarType(P.GetAsVariant()), host::varInteger);
    EXPECT_EQ(P.GetAsInteger(), 0);
    EXPECT_FALSE(P.IsNull());
    EXPECT_FALSE(P.Bound());
    EXPECT_EQ(P.ParamType(), ptInput);
}

TEST(ParamValue, SetDataTypeResetsTheValueOnly)
{
    TParam P;
    P.SetAsString("abc");
    // Changing the type discards "abc" and puts 0 in its place without converting it. The bound
    // mark set by SetAsString stays.
    P.SetDataType(ftInteger);
    EXPECT_EQ(P.GetAsInteger(), 0);
    EXPECT_TRUE(P.Bound());
    EXPECT_FALSE(P.IsNull());
}

TEST(ParamValue, ClearKeepsBoundAndType)
{
    TParam P;
    P.SetAsDateTime(100.5);
    // Clear drops the value but keeps the type, so a null can still be written under ftDateTime.
    // The getters then return the empty value of their own type, "" or 0, instead of raising.
    P.Clear();
    EXPECT_TRUE(P.IsNull());
    EXPECT_TRUE(P.Bound());
    EXPECT_EQ(P.DataType(), ftDateTime);
    EXPECT_EQ(P.GetAsString(), "");
    EXPECT_EQ(P.GetAsDateTime(), 0);
    P.SetAsInteger(3);
    EXPECT_FALSE(P.IsNull()) << "a setter gives a value again";
}

namespace {

// Type is the declared field type and Kind is how the variant holds the value. They are checked
// apart because several types share a kind: word, smallint and integer are all held as varInteger.
struct SetterCase {
    const char* What;
    std::function<void(TParam&)> Set;
    TFieldType Type;
    host::TVarType Kind;
    std::string Text;
};

// The route matters as well as the value. SetAsSmallInt holds a varInteger, but a short passed as
// a variant stays varSmallint; SetAsCurrency holds a double under ftCurrency, but a currency
// variant becomes ftBCD. An int64 such as 1 << 40 = 1099511627776 keeps its value under ftUnknown.
// A date value with no whole days prints only its time, so 0.25 gives 06:00:00.
const SetterCase SetterCases[] = {
    {"boolean", [](TParam& P) { P.SetAsBoolean(true); }, ftBoolean, host::varBoolean, "True"},
    {"false", [](TParam& P) { P.SetAsBoolean(false); }, ftBoolean, host::varBoolean, "False"},
    {"float", [](TParam& P) { P.SetAsFloat(2.5); }, ftFloat, host::varDouble, "2.5"},
    {"currency is held as a double", [](TParam& P) { P.SetAsCurrency(1.5); }, ftCurrency, host::varDouble, "1.5"},
    {"BCD", [](TParam& P) { P.SetAsBCD(host::Currency(2)); }, ftBCD, host::varCurrency, "2"},
    {"integer", [](TParam& P) { P.SetAsInteger(-7); }, ftInteger, host::varInteger, "-7"},
    {"word", [](TParam& P) { P.SetAsWord(7); }, ftWord, host::varInteger, "7"},
    {"smallint", [](TParam& P) { P.SetAsSmallInt(7); }, ftSmallint, host::varInteger, "7"},
    {"string", [](TParam& P) { P.SetAsString("s"); }, ftString, host::varString, "s"},
    {"date", [](TParam& P) { P.SetAsDate(host::EncodeDate(2024, 1, 31)); }, ftDate, host::varDate, "2024-01-31"},
    {"time", [](TParam& P) { P.SetAsTime(0.5); }, ftTime, host::varDate, "12:00:00"},
    {"date-time", [](TParam& P) { P.SetAsDateTime(host::EncodeDate(2024, 1, 31) + 0.5); }, ftDateTime,
     host::varDate, "2024-01-31 12:00:00"},
    {"memo", [](TParam& P) { P.SetAsMemo("m"); }, ftMemo, host::varString, "m"},
    {"blob", [](TParam& P) { P.SetAsBlob(std::string("b\0", 2)); }, ftBlob, host::varString, std::string("b\0", 2)},
    {"variant smallint", [](TParam& P) { P.SetAsVariant(short(3)); }, ftSmallint, host::varSmallint, "3"},
    {"variant integer", [](TParam& P) { P.SetAsVariant(3); }, ftInteger, host::varInteger, "3"},
    {"variant double", [](TParam& P) { P.SetAsVariant(0.5); }, ftFloat, host::varDouble, "0.5"},
    {"variant currency is BCD", [](TParam& P) { P.SetAsVariant(host::Currency(4)); }, ftBCD, host::varCurrency, "4"},
    {"variant date", [](TParam& P) { P.SetAsVariant(host::VarFromDateTime(0.25)); }, ftDateTime, host::varDate,
     "06:00:00"},
    {"variant string", [](TParam& P) { P.SetAsVariant("t"); }, ftString, host::varString, "t"},
    {"variant boolean", [](TParam& P) { P.SetAsVariant(true); }, ftBoolean, host::varBoolean, "True"},
    {"variant int64 is unknown", [](TParam& P) { P.SetAsVariant(std::int64_t(1) << 40); }, ftUnknown,
     host::varInt64, "1099511627776"},
    {"variant empty is unknown", [](TParam& P) { P.SetAsVariant(host::Unassigned()); }, ftUnknown, host::varEmpty,
     ""},
};

}  // namespace

TEST(ParamValue, EachSetterStoresItsKindAndType)
{
    for (const auto& C : SetterCases) {
        SCOPED_TRACE(C.What);
        TParam P;
        // Starts from null, so that the last check shows the setter itself lowering the flag; a
        // fresh parameter is not null anyway.
        P.Clear();
        C.Set(P);
        EXPECT_EQ(P.DataType(), C.Type);
        EXPECT_EQ(host::VarType(P.GetAsVariant()), C.Kind);
        EXPECT_EQ(P.GetAsString(), C.Text);
        EXPECT_TRUE(P.Bound());
        EXPECT_FALSE(P.IsNull());
    }
}

TEST(ParamValue, GettersConvertByTheVariantRules)
{
    TParam P;
    P.SetAsBoolean(true);
    // True converts to -1, all bits set, as in the variant rules, although its SQL literal is 1.
    EXPECT_EQ(P.GetAsInteger(), -1);
    P.SetAsString("12");
    EXPECT_EQ(P.GetAsInteger(), 12);
    EXPECT_DOUBLE_EQ(P.GetAsFloat(), 12);
    P.SetAsString("abc");
    // The text is accepted when it is set; the failure comes only when a getter asks for a number.
    EXPECT_THROW(P.GetAsInteger(), host::EVariantTypeCastError);
    P.SetAsVariant(host::Null());
    EXPECT_FALSE(P.IsNull()) << "a null variant is a value, not the null flag";
    EXPECT_THROW(P.GetAsString(), host::EVariantTypeCastError);
}

namespace {

struct TextCase {
    TFieldType Type;
    const char* Text;
    TFieldType TypeAfter;
    host::TVarType Kind;
};

// Only ftUnknown changes its type, to ftString; the others keep theirs and convert the text to the
// matching kind. BCD text ends up as a double, although SetAsBCD holds a currency.
const TextCase TextCases[] = {
    {ftUnknown, "42", ftString, host::varString},
    {ftInteger, "42", ftInteger, host::varInteger},
    {ftSmallint, "-2", ftSmallint, host::varInteger},
    {ftBoolean, "True", ftBoolean, host::varBoolean},
    {ftFloat, "1.5", ftFloat, host::varDouble},
    {ftBCD, "1.5", ftBCD, host::varDouble},
    {ftDate, "2024-01-31", ftDate, host::varDate},
    {ftMemo, "42", ftMemo, host::varString},
};

}  // namespace

TEST(ParamValue, SetTextConvertsForTheType)
{
    for (const auto& C : TextCases) {
        SCOPED_TRACE(C.Text);
        TParam P;
        // The type must be set first: SetText converts according to the current type, and
        // SetDataType would reset a value entered before it.
        P.SetDataType(C.Type);
        P.SetText(C.Text);
        EXPECT_EQ(P.DataType(), C.TypeAfter);
        EXPECT_EQ(host::VarType(P.GetAsVariant()), C.Kind);
        EXPECT_TRUE(P.Bound());
    }
}

TEST(ParamValue, SetTextThatDoesNotConvertRaisesAndKeepsTheText)
{
    for (TFieldType Type : {ftInteger, ftBoolean, ftFloat, ftDateTime}) {
        SCOPED_TRACE(static_cast<int>(Type));
        TParam P;
        P.SetDataType(Type);
        EXPECT_THROW(P.SetText("abc"), host::Exception);
        // The call raises, yet the parameter is not rolled back: it holds the raw text under the
        // unchanged type, so the caller can still see what was entered.
        EXPECT_EQ(P.GetAsVariant().AsString(), "abc");
        EXPECT_EQ(P.DataType(), Type);
    }
}

TEST(ParamValue, AssignParamFromANullSource)
{
    TParam Source(nullptr, ptOutput);
    Source.SetName("src");
    Source.SetAsFloat(1);
    Source.Clear();
    // Comes last because the setters mark a parameter as bound; set earlier, the false would be
    // overwritten by SetAsFloat.
    Source.SetBound(false);
    TParam P;
    // Gives the target a value, type and bound mark that all differ from the source, so each check
    // below shows a real copy.
    P.SetAsString("x");
    P.AssignParam(&Source);
    EXPECT_TRUE(P.IsNull());
    EXPECT_EQ(P.DataType(), ftFloat);
    EXPECT_FALSE(P.Bound());
    EXPECT_EQ(P.Name(), "src");
    EXPECT_EQ(P.ParamType(), ptOutput);

    TParam Input(nullptr, ptInput);
    Input.AssignParam(&Source);
    EXPECT_EQ(Input.ParamType(), ptInput) << "a direction already set is kept";
    // A null source is ignored, and the name taken from the earlier call stays.
    Input.AssignParam(nullptr);
    EXPECT_EQ(Input.Name(), "src");
}

TEST(ParamValue, AssignTakesParamsAndStringsAndRefusesOthers)
{
    TParam Source;
    Source.SetAsInteger(9);
    TParam P;
    P.Assign(&Source);
    EXPECT_TRUE(P.IsEqual(Source));

    host::TStringList Lines;
    Lines.Add("a");
    Lines.Add("b");
    // A string list is taken as one memo text, the lines joined as Text() returns them.
    P.Assign(&Lines);
    EXPECT_EQ(P.DataType(), ftMemo);
    EXPECT_EQ(P.GetAsMemo(), Lines.Text());

    TParams Other;
    EXPECT_THROW(P.Assign(&Other), host::EConvertError);
    // Assign raises on a null source, whereas AssignParam ignores it.
    EXPECT_THROW(P.Assign(nullptr), host::EConvertError);
}

TEST(ParamValue, IsEqualComparesEveryPart)
{
    // Each change starts from the same parameter, named b with the integer 1. "B" shows that names
    // are compared with case, and SetAsWord(1) keeps both number and kind, so only the type can
    // tell the two apart.
    const std::vector<std::function<void(TParam&)>> Changes = {
        [](TParam& P) { P.SetAsInteger(2); },
        [](TParam& P) { P.SetAsVariant(short(1)); },    // same number, another kind
        [](TParam& P) { P.SetName("B"); },
        [](TParam& P) { P.SetParamType(ptOutput); },
        [](TParam& P) { P.SetBound(false); },
        [](TParam& P) { P.SetAsWord(1); },
    };
    // Builds a new parameter on each call, so no change carries over to the next round and the
    // equality check compares two separate objects.
    auto Make = [] {
        auto P = std::make_unique<TParam>(nullptr, ptInput);
        P->SetName("b");
        P->SetAsInteger(1);
        return P;
    };
    EXPECT_TRUE(Make()->IsEqual(*Make()));
    for (std::size_t I = 0; I < Changes.size(); ++I) {
        SCOPED_TRACE(I);
        auto P = Make();
        Changes[I](*P);
        EXPECT_FALSE(P->IsEqual(*Make()));
    }
}

TEST(ParamValue, LoadFromStreamAndFileKeepTheBytesAndTheGivenType)
{
    host::TMemoryStream S;
    // The explicit length keeps the zero byte in the middle, which would otherwise end the string
    // after one byte.
    const std::string Bytes("\x01\0\x02", 3);
    S.WriteBuffer(Bytes.data(), 3);
    TParam P;
    // The position is still at the end after writing, yet all three bytes are expected.
    P.LoadFromStream(S, ftGraphic);
    EXPECT_EQ(P.DataType(), ftGraphic);
    EXPECT_EQ(P.GetAsString(), Bytes);
    EXPECT_TRUE(P.Bound());

    const std::string Name = ::testing::TempDir() + "test_params_load.bin";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded.
    std::ofstream(Name, std::ios::binary) << "file bytes";
    P.LoadFromFile(Name, ftBlob);
    std::remove(Name.c_str());
    EXPECT_EQ(P.GetAsString(), "file bytes");
    EXPECT_EQ(P.DataType(), ftBlob);

    // The file was removed above, so opening it must fail. Asking for ftMemo and not ftBlob makes
    // it visible if the type were changed before the file is open.
    EXPECT_THROW(P.LoadFromFile(Name, ftMemo), host::EFOpenError);
    EXPECT_EQ(P.DataType(), ftBlob) << "a file that cannot be opened leaves the parameter as it was";
    EXPECT_EQ(P.GetAsString(), "file bytes");
}
