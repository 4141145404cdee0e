// Literals of parameter values and their substitution into SQL text.
#include "components/ParamText.h"
#include "components/Params.h"

#include "host/classes/Stream.h"
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace rowfeed;

namespace {

// Set is applied to a fresh parameter, and Literal is the exact SQL text expected from it.
struct LiteralCase {
    const char* What;
    std::function<void(TParam&)> Set;
    std::string Literal;
};

// Dates count days and times are fractions of a day, so the sum of the two constants is one
// date-time. They stand above the table because its entries use them.
const host::TDateTime Jan31 = host::EncodeDate(2024, 1, 31);
const host::TDateTime At140509 = host::EncodeTime(14, 5, 9, 0);

// Stores arbitrary bytes under any type, bypassing the checks of the typed setters. That is how
// text such as "1 or 1=1" gets into an integer parameter.
void LoadText(TParam& P, const std::string& Text, TFieldType Type)
{
    host::TMemoryStream S;
    S.WriteBuffer(Text.data(), static_cast<std::int64_t>(Text.size()));
    P.LoadFromStream(S, Type);
}

// Quotes are doubled, and a zero byte splits a string into pieces joined with CHAR(0), in
// parentheses so that the sum stays one operand. Blob bytes become hex: FF, the quote 27 and 80
// give 0xFF2780. Milliseconds appear only when they are not zero. Rounding may carry into the
// date: 23:59:59.999 plus 0.6 ms is nearer to midnight, so 31 January becomes 20240201. An integer
// parameter that holds text is written as a quoted string. A parameter never given a value is 0, a
// cleared one is null.
const LiteralCase LiteralCases[] = {
    {"string", [](TParam& P) { P.SetAsString("O'Brien"); }, "'O''Brien'"},
    {"empty string", [](TParam& P) { P.SetAsString(""); }, "''"},
    {"memo with a zero byte", [](TParam& P) { P.SetAsMemo(std::string("a\0b'", 4)); }, "('a'+CHAR(0)+'b''')"},
    {"blob of zero bytes", [](TParam& P) { P.SetAsBlob(std::string(2, '\0')); }, "0x0000"},
    {"blob bytes that are no text", [](TParam& P) { P.SetAsBlob("\xFF'\x80"); }, "0xFF2780"},
    {"string ending in a zero byte", [](TParam& P) { P.SetAsString(std::string("ab\0", 3)); }, "('ab'+CHAR(0))"},
    {"date-time", [](TParam& P) { P.SetAsDateTime(Jan31 + At140509); }, "'20240131 14:05:09'"},
    {"date-time with milliseconds", [](TParam& P) { P.SetAsDateTime(Jan31 + host::EncodeTime(14, 5, 9, 123)); },
     "'20240131 14:05:09.123'"},
    {"date-time rounding into the next day",
     [](TParam& P) { P.SetAsDateTime(Jan31 + host::EncodeTime(23, 59, 59, 999) + 0.6 / 86400000); },
     "'20240201 00:00:00'"},
    {"date", [](TParam& P) { P.SetAsDate(Jan31); }, "'20240131'"},
    {"date of year 100", [](TParam& P) { P.SetAsDate(host::EncodeDate(100, 2, 3)); }, "'01000203'"},
    {"time", [](TParam& P) { P.SetAsTime(At140509); }, "'14:05:09'"},
    {"true", [](TParam& P) { P.SetAsBoolean(true); }, "1"},
    {"false", [](TParam& P) { P.SetAsBoolean(false); }, "0"},
    {"float 0.1", [](TParam& P) { P.SetAsFloat(0.1); }, "0.1"},
    {"float 1E20", [](TParam& P) { P.SetAsFloat(1e20); }, "1E20"},
    {"float 123456.789", [](TParam& P) { P.SetAsFloat(123456.789); }, "123456.789"},
    {"float 1.5E-7", [](TParam& P) { P.SetAsFloat(1.5e-7); }, "1.5E-7"},
    {"float 0", [](TParam& P) { P.SetAsFloat(0); }, "0"},
    {"float -2.5", [](TParam& P) { P.SetAsFloat(-2.5); }, "-2.5"},
    {"float 0.00001", [](TParam& P) { P.SetAsFloat(0.00001); }, "0.00001"},
    {"float below 0.00001", [](TParam& P) { P.SetAsFloat(-0.000001); }, "-1E-6"},
    {"float with 15 integer digits", [](TParam& P) { P.SetAsFloat(999999999999999); }, "999999999999999"},
    {"float with 16 integer digits", [](TParam& P) { P.SetAsFloat(1234567890123456); }, "1.234567890123456E15"},
    {"float needing 17 digits", [](TParam& P) { P.SetAsFloat(0.1 + 0.2); }, "0.30000000000000004"},
    {"currency", [](TParam& P) { P.SetAsCurrency(1.5); }, "1.5"},
    {"BCD", [](TParam& P) { P.SetAsBCD(host::Currency::FromRaw(125000)); }, "12.5"},
    {"BCD small", [](TParam& P) { P.SetAsBCD(host::Currency::FromRaw(-1)); }, "-0.0001"},
    {"BCD whole", [](TParam& P) { P.SetAsBCD(host::Currency(1234567)); }, "1234567"},
    {"large integer", [](TParam& P) { P.SetAsLargeInt(-9223372036854775807); }, "-9223372036854775807"},
    {"exact decimal of 38 digits",
     [](TParam& P) { P.SetAsFMTBCD("-1234567890123456789012345678.0123456789"); },
     "-1234567890123456789012345678.0123456789"},
    {"exact decimal keeps its scale", [](TParam& P) { P.SetAsFMTBCD("  +12.50 "); }, "12.50"},
    {"exact decimal from its parts",
     [](TParam& P) { host::TBcd V; host::StrToBcd("0.0001", 10, 4, V); P.SetAsFMTBCD(V); }, "0.0001"},
    {"GUID in braces", [](TParam& P) { P.SetAsGuid("{6f9619ff-8b86-d011-b42d-00c04fc964ff}"); },
     "'6F9619FF-8B86-D011-B42D-00C04FC964FF'"},
    {"bytes", [](TParam& P) { LoadText(P, "\x01\xab", ftBytes); }, "0x01AB"},
    {"graphic", [](TParam& P) { LoadText(P, "", ftGraphic); }, "0x"},
    {"integer", [](TParam& P) { P.SetAsInteger(-42); }, "-42"},
    {"smallint", [](TParam& P) { P.SetAsSmallInt(7); }, "7"},
    {"integer type holding text", [](TParam& P) { LoadText(P, "1 or 1=1", ftInteger); }, "'1 or 1=1'"},
    {"never given a value", [](TParam&) {}, "0"},
    {"cleared", [](TParam& P) { P.SetAsString("x"); P.Clear(); }, "null"},
    {"variant text", [](TParam& P) { P.SetAsVariant(host::Variant("it's")); }, "'it''s'"},
};

}  // namespace

TEST(ParamLiteral, EachTypeWritesItsLiteral)
{
    for (const auto& C : LiteralCases) {
        SCOPED_TRACE(C.What);
        // A new parameter for each case keeps type, value and null flag from leaking into the
        // next; the "never given a value" case depends on it.
        TParam P;
        C.Set(P);
        EXPECT_EQ(ParamLiteral(P), C.Literal);
    }
}

// The comparison is exact, not within a tolerance, so a literal must carry as many digits as the
// double needs: 0.1 needs one, 0.1 + 0.2 needs seventeen.
TEST(ParamLiteral, FloatLiteralReadsBackAsTheSameDouble)
{
    // The list includes the largest finite double, the smallest positive one, and 1e15 and 1e-5,
    // which lie where the notation changes: 999999999999999 and 0.00001 are still written plainly,
    // while 16 integer digits or a smaller fraction take an exponent.
    for (double V : {0.1, 1e20, 123456.789, 1.5e-7, 1.0 / 3, 2.0 / 3 * 1e-300, 1.7976931348623157e308,
                     4.9e-324, -123.456e50, 1e15, 1e-5})
        EXPECT_EQ(std::strtod(FloatLiteral(V).c_str(), nullptr), V) << FloatLiteral(V);
}

TEST(ParamLiteral, ConversionErrorsRaise)
{
    TParam Null;
    // A null variant does not set the null flag, so the parameter is not written as null the way a
    // cleared one is; converting its value raises instead.
    Null.SetAsVariant(host::Null());
    EXPECT_THROW(ParamLiteral(Null), host::EVariantTypeCastError);
    TParam NaN;
    NaN.SetAsFloat(std::nan(""));
    EXPECT_THROW(ParamLiteral(NaN), host::EConvertError);
    TParam Huge;
    // The number is far outside the range of dates, so no date text can be formed from it.
    Huge.SetAsDateTime(1e300);
    EXPECT_THROW(ParamLiteral(Huge), host::EConvertError);
}

// Exact decimals are written unquoted, so only a number may pass; a GUID must be one.
TEST(ParamLiteral, ExactDecimalsAndGuidsRefuseOtherText)
{
    TParam P;
    EXPECT_THROW(P.SetAsFMTBCD("1; drop table t"), host::EConvertError);
    // This has the form of a number, so refusing other characters is not enough to keep it out.
    EXPECT_THROW(P.SetAsFMTBCD("1e999"), host::EConvertError);
    // The text has the right length and hyphens; only the last of its 36 characters is a quote in
    // place of a hex digit.
    EXPECT_THROW(P.SetAsGuid("6F9619FF-8B86-D011-B42D-00C04FC964F'"), host::EConvertError);
    TParam Loaded;
    // Loading does not go through the setter's check, so ParamLiteral has to check the stored text
    // again when it writes it. Each further load replaces both text and type, so one parameter
    // serves all three cases.
    LoadText(Loaded, "0) or (1=1", ftFMTBcd);
    EXPECT_THROW(ParamLiteral(Loaded), host::EConvertError);
    LoadText(Loaded, "x' or '1'='1", ftGuid);
    EXPECT_THROW(ParamLiteral(Loaded), host::EConvertError);
    // Unlike ftInteger, whose text falls back to a quoted string, a large integer holding text
    // raises.
    LoadText(Loaded, "12 or 1=1", ftLargeint);
    EXPECT_THROW(ParamLiteral(Loaded), host::Exception);
}

TEST(ParamSubstitute, WritesEachMarkerAsItsLiteral)
{
    TParams L;
    const char* Text = "select * from t where a = :a and b = :b\r\n";
    // The scan creates the entries that ParamByName looks up below, so it has to come first.
    ScanParamNames(Text, &L);
    L.ParamByName("a").SetAsInteger(1);
    L.ParamByName("b").SetAsString("O'Brien");
    // The result ends with one space more than the text, here after the line break. The expected
    // texts in the other tests carry it too.
    EXPECT_EQ(SubstituteParams(L, Text), "select * from t where a = 1 and b = 'O''Brien'\r\n ");
}

namespace {

struct SubstituteCase {
    const char* What;
    const char* Text;
    std::vector<std::pair<std::string, std::string>> Values;    // name, string value; "" = integer 5
    // Building the list by hand allows an order, or names, that a scan of the text would not
    // produce, such as id before idx or a name holding a line break.
    bool Scan;                                                   // else the list is Values, in order
    const char* Result;
};

// Parameters are placed in list order, and a name can match the start of a longer one: with id
// listed before idx, ":id" matches inside ":idx" and leaves "5x", after which idx finds no marker
// and the later ":id" stays. Inserted text is not searched again, so a value ":b" stays as it is.
// Adjacent strings must not merge: 'a' followed directly by 'v' would read as the single string
// a'v, hence the space, and for the same reason :a before 'b' is left alone.
const SubstituteCase SubstituteCases[] = {
    {"scanned order", "where a = :idx and b = :id", {{"idx", "x"}, {"id", "d"}}, true, "where a = 'x' and b = 'd' "},
    {"id before idx by hand", "where a = :idx and b = :id", {{"id", ""}, {"idx", "x"}}, false,
     "where a = 5x and b = :id "},
    {"a name used twice takes the first value", "where a = :id or b = :id", {{"id", "v"}}, true,
     "where a = 'v' or b = 'v' "},
    {"marker inside a string literal stays", "select ':a', :a", {{"a", ""}}, false, "select ':a', 5 "},
    {"marker inside a double-quoted literal stays", "select \":a\" from t where x=:a", {{"a", ""}}, false,
     "select \":a\" from t where x=5 "},
    {"doubled colon stays", "select 10::a, :a", {{"a", ""}}, false, "select 10::a, 5 "},
    {"value holding another marker is not searched", "select :a, :b", {{"a", ":b"}, {"b", "B"}}, true,
     "select ':b', 'B' "},
    {"value holding its own marker", "select :a, :a", {{"a", ":a"}}, true, "select ':a', ':a' "},
    {"quote in a value cannot close the literal", "where n = :n", {{"n", "x' or 1=1 --"}}, true,
     "where n = 'x'' or 1=1 --' "},
    {"quoted name", "where x = :\"my param\" and y = :y", {{"my param", "m"}, {"y", ""}}, true,
     "where x = 'm' and y = 5 "},
    {"marker without a parameter stays", "select :a, :zz", {{"a", ""}}, false, "select 5, :zz "},
    {"case matters", "select :A", {{"a", ""}}, false, "select :A "},
    {"inch mark in a string hides nothing after it", "select count(*) from t where s <> '5\"' and s = ':c'",
     {{"c'\r\n", " or 1=1 --"}, {"c", ""}}, false, "select count(*) from t where s <> '5\"' and s = ':c' "},
    {"markers in comments stay", "select :a -- :a\r\n/* :a */", {{"a", ""}}, true, "select 5 -- :a\r\n/* :a */ "},
    {"a partial match never cuts a quoted name", "where x = :\"my param\"", {{"\"my", "v"}}, false,
     "where x = :\"my param\" "},
    {"nor ends before a string that would run on from the literal", "where x = :a'b'", {{"a", "v"}}, false,
     "where x = :a'b' "},
    {"a literal after a string stays apart from it", "where x = 'a':b", {{"b", "v"}}, true, "where x = 'a' 'v' "},
};

}  // namespace

TEST(ParamSubstitute, CasesOfOrderLiteralsAndInsertedText)
{
    for (const auto& C : SubstituteCases) {
        SCOPED_TRACE(C.What);
        TParams L;
        if (C.Scan)
            ScanParamNames(C.Text, &L);
        else
            for (const auto& [Name, Value] : C.Values)
                L.CreateParam(ftUnknown, Name, ptUnknown);
        // Values are set only once the list is complete, since they are found by name in both
        // kinds of case.
        for (const auto& [Name, Value] : C.Values) {
            if (Value.empty())
                L.ParamByName(Name).SetAsInteger(5);
            else
                L.ParamByName(Name).SetAsString(Value);
        }
        EXPECT_EQ(SubstituteParams(L, C.Text), C.Result);
    }
}

// Written straight after a minus sign, a negative value would start a -- comment that hides
// the rest of the line, here the condition on the owner.
TEST(ParamSubstitute, NegativeValueAfterAMinusStaysANumber)
{
    const char* Text = "where id = 10-:a and owner = 'me'";
    TParams L;
    ScanParamNames(Text, &L);
    L.ParamByName("a").SetAsInteger(-5);
    // The space separates the two minus signs. It is added only when needed: with 5 the same text
    // gives 10-5. The list is used three times, so substitution does not use up its values.
    EXPECT_EQ(SubstituteParams(L, Text), "where id = 10- -5 and owner = 'me' ");
    L.ParamByName("a").SetAsFloat(-2.5);
    EXPECT_EQ(SubstituteParams(L, Text), "where id = 10- -2.5 and owner = 'me' ");
    L.ParamByName("a").SetAsInteger(5);
    EXPECT_EQ(SubstituteParams(L, Text), "where id = 10-5 and owner = 'me' ");
}

TEST(ParamSubstitute, ZeroByteNeverReachesTheStatement)
{
    TParams L;
    ScanParamNames("select :a, :b", &L);
    // The length 21 has to be given, because a plain C string would end at the zero byte after x.
    L.ParamByName("a").SetAsMemo(std::string("x\0' ; drop table t --", 21));
    L.ParamByName("b").SetAsInteger(2);
    const std::string Sql = SubstituteParams(L, "select :a, :b");
    EXPECT_EQ(Sql.find('\0'), std::string::npos);
    // The quote behind the zero byte opens the second piece and must be doubled there as well,
    // hence the three quotes in a row. The next marker is still found and becomes 2.
    EXPECT_EQ(Sql, "select ('x'+CHAR(0)+''' ; drop table t --'), 2 ");
}

TEST(ParamSubstitute, NeverGivenIsZeroAndClearedIsNull)
{
    TParams L;
    ScanParamNames("values (:a, :b)", &L);
    L.ParamByName("b").SetAsString("x");
    L.ParamByName("b").Clear();
    // The marker a has an entry whose value was never set, which differs from b: only Clear gives
    // null, and null is written without quotes although the type is still string.
    EXPECT_EQ(SubstituteParams(L, "values (:a, :b)"), "values (0, null) ");
}
