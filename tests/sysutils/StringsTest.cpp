// Text helpers: trimming, case, the plain and locale-aware compares, number texts.
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Strings.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

// The compares are checked by sign alone, so their size is reduced to 1, 0 or -1: 5 gives 1 - 0
// and -3 gives 0 - 1.
int Sign(int V) { return (V > 0) - (V < 0); }

TEST(Strings, TrimRemovesBlanksAndControlCharactersUpTo32) {
    struct Case { const char* In; const char* Both; const char* Left; const char* Right; };
    // The limit is character 32: 0x1F is removed and 0x21 stays. The bytes of a letter such as é
    // are above 127 and negative as signed char, so they must be compared as unsigned or they
    // would be trimmed too.
    const Case Cases[] = {
        {" \t\r\nabc \x01", "abc", "abc \x01", " \t\r\nabc"},
        {"", "", "", ""},
        {"  \x1F ", "", "", ""},
        {"a b", "a b", "a b", "a b"},
        {"\x21x!", "\x21x!", "\x21x!", "\x21x!"},
        {"\xC3\xA9 ", "\xC3\xA9", "\xC3\xA9 ", "\xC3\xA9"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.In);
        EXPECT_EQ(Trim(C.In), C.Both);
        EXPECT_EQ(TrimLeft(C.In), C.Left);
        EXPECT_EQ(TrimRight(C.In), C.Right);
    }
    // The explicit length keeps the zero bytes in the string, and they are trimmed like other
    // control characters.
    EXPECT_EQ(Trim(std::string("\0a\0", 3)), "a");
}

TEST(Strings, CaseConversion) {
    EXPECT_EQ(UpperCase("abc \xC3\xA4z"), "ABC \xC3\xA4Z");          // ASCII only
    EXPECT_EQ(LowerCase("ABC \xC3\x84Z"), "abc \xC3\x84z");
    // straße ÿ é ł -> STRAßE Ÿ É Ł (ß has no one-letter capital)
    EXPECT_EQ(AnsiUpperCase("stra\xC3\x9F" "e \xC3\xBF \xC3\xA9 \xC5\x82"),
              "STRA\xC3\x9F" "E \xC5\xB8 \xC3\x89 \xC5\x81");
    // ÀÉÎ ĞŁŸ ΣΆ ЖЁ -> àéî ğłÿ σά жё
    EXPECT_EQ(AnsiLowerCase("\xC3\x80\xC3\x89\xC3\x8E \xC4\x9E\xC5\x81\xC5\xB8 \xCE\xA3\xCE\x86 "
                            "\xD0\x96\xD0\x81"),
              "\xC3\xA0\xC3\xA9\xC3\xAE \xC4\x9F\xC5\x82\xC3\xBF \xCF\x83\xCE\xAC "
              "\xD0\xB6\xD1\x91");
    // Bytes that are not UTF-8 pass through unchanged.
    EXPECT_EQ(AnsiUpperCase("\xFF" "a\xC3"), "\xFF" "A\xC3");
    // Here the capital takes as many bytes as the small letter.
    EXPECT_EQ(AnsiUpperCase("\xC3\xA9").size(), 2u);
}

TEST(Strings, WholeTextCompares) {
    struct Case { const char* S1; const char* S2; int Str; int Text; int AnsiStr; int AnsiText; };
    // CompareStr goes by byte value, so "a" (97) comes after "B" (66). CompareText ignores case
    // for ASCII only, hence Äpfel and äpfel still differ there. The Ansi forms fold other
    // alphabets as well, and AnsiCompareStr uses case only to break a tie, small letters first.
    // "_" (95) sorts before "a" (97) in every column, which holds only if folding goes to small
    // letters, since "A" is 65.
    const Case Cases[] = {
        {"abc", "abc", 0, 0, 0, 0},
        {"abc", "ABC", 1, 0, -1, 0},
        {"ABC", "abc", -1, 0, 1, 0},
        {"a", "B", 1, -1, -1, -1},
        {"B", "a", -1, 1, 1, 1},
        {"ab", "abc", -1, -1, -1, -1},
        {"", "", 0, 0, 0, 0},
        {"", "a", -1, -1, -1, -1},
        {"_", "a", -1, -1, -1, -1},
        {"\xC3\x84pfel", "\xC3\xA4pfel", -1, -1, 1, 0},      // Äpfel / äpfel
        {"\xC3\xA9", "f", 1, 1, 1, 1},                       // é after f by code point
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1",
         -1, -1, 1, 0},                                     // ΣΟΦΙΑ / σοφια
        {"Ab", "aC", -1, -1, -1, -1},                        // folded text decides before case
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.S1) + " / " + C.S2);
        EXPECT_EQ(Sign(CompareStr(C.S1, C.S2)), C.Str);
        EXPECT_EQ(Sign(CompareText(C.S1, C.S2)), C.Text);
        EXPECT_EQ(Sign(AnsiCompareStr(C.S1, C.S2)), C.AnsiStr);
        EXPECT_EQ(Sign(AnsiCompareText(C.S1, C.S2)), C.AnsiText);
        // The equality helpers must agree with a compare result of zero, or sorting and matching
        // would disagree.
        EXPECT_EQ(SameText(C.S1, C.S2), C.Text == 0);
        EXPECT_EQ(AnsiSameText(C.S1, C.S2), C.AnsiText == 0);
    }
}

TEST(Strings, FirstNCharacterCompares) {
    struct Case { const char* S1; const char* S2; std::size_t N; int LComp; int LIComp; };
    // A text that ends before N characters sorts first: "ab" is below "abc" at 3 but equal to it
    // at 2. N may exceed both lengths, and with N at 0 nothing is compared, so the texts count as
    // equal.
    const Case Cases[] = {
        {"abcdef", "abcxyz", 3, 0, 0},
        {"abcdef", "abcxyz", 4, -1, -1},
        {"ABCdef", "abcxyz", 3, 1, 0},
        {"ab", "abc", 3, -1, -1},
        {"ab", "abc", 2, 0, 0},
        {"abc", "ab", 5, 1, 1},
        {"x", "y", 0, 0, 0},
        {"\xC3\x84" "BC", "\xC3\xA4" "bd", 2, 1, 0},         // ÄBC / äbd: N counts characters
        {"\xC3\xA4" "b", "\xC3\xA4" "c", 1, 0, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::string(C.S1) + " / " + C.S2 + " / " + std::to_string(C.N));
        EXPECT_EQ(Sign(AnsiStrLComp(C.S1, C.S2, C.N)), C.LComp);
        EXPECT_EQ(Sign(AnsiStrLIComp(C.S1, C.S2, C.N)), C.LIComp);
    }
}

TEST(Strings, IntegerTexts) {
    EXPECT_EQ(IntToStr(-123), "-123");
    EXPECT_EQ(IntToStr(INT64_MIN), "-9223372036854775808");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    // The second argument is the least number of digits; a longer value is not cut.
    EXPECT_EQ(IntToHex(0xABCDEF, 2), "ABCDEF");
    // A negative number is widened to 64 bits first, so it shows sixteen digits whatever minimum
    // is asked for.
    EXPECT_EQ(IntToHex(-1, 2), "FFFFFFFFFFFFFFFF");

    struct Case { const char* Text; bool Valid; int Value; };
    // Hex may fill all 32 bits, so $FFFFFFFF is -1, but $100000000 needs a 33rd and is refused.
    // Decimal texts must lie in the signed range. Blanks are allowed before the number but not
    // after it, and there may be one sign, also in front of a $.
    const Case Cases[] = {
        {"12", true, 12},
        {"  -7", true, -7},
        {"+3", true, 3},
        {"$1F", true, 31},
        {"0x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"  ", false, 0},
        {"abc", false, 0},
        {"12 ", false, 0},
        {"1.5", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {"$", false, 0},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        if (C.Valid) {
            EXPECT_EQ(StrToInt(C.Text), C.Value);
        } else {
            EXPECT_THROW(StrToInt(C.Text), EConvertError);
            // The default 99 is not a value in the table, so getting it back shows that the text
            // was refused.
            EXPECT_EQ(StrToIntDef(C.Text, 99), 99);
        }
    }
    // The negative range reaches one further than the positive, so the same digits without the
    // sign must be refused.
    EXPECT_EQ(StrToInt64("-9223372036854775808"), INT64_MIN);
    EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
    try {
        StrToInt("abc");
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), "'abc' is not a valid integer value");
    }
}

TEST(Strings, FloatTextsUseTheGeneralFormWithAPoint) {
    struct Case { double Value; const char* Text; };
    // Numbers are rounded to 15 significant digits, which turns 0.1 + 0.2 (0.30000000000000004 as
    // a double) into 0.3. Plain digits are used up to 1e14 and down to 0.0001; from 1e15 up and at
    // 0.00001 the exponent form takes over, with no plus sign or leading zeros.
    const Case Cases[] = {
        {0.1, "0.1"},
        {1e20, "1E20"},
        {123456.789, "123456.789"},
        {-2.5, "-2.5"},
        {0, "0"},
        {1e15, "1E15"},
        {1e14, "100000000000000"},
        {0.0001, "0.0001"},
        {0.00001, "1E-5"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1.5e-7, "1.5E-7"},
        {-1.25e300, "-1.25E300"},
        {0.1 + 0.2, "0.3"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(FloatToStr(C.Value), C.Text);
    }
}

TEST(Strings, StrToFloatAcceptsPlainDecimalsOnly) {
    EXPECT_EQ(StrToFloat(" 1.5 "), 1.5);
    EXPECT_EQ(StrToFloat("-2e3"), -2000);
    EXPECT_EQ(StrToFloat(".5"), 0.5);
    EXPECT_EQ(StrToFloat("+1"), 1);
    EXPECT_EQ(StrToFloat("7."), 7);
    // The C library's own parser would take "inf", "nan" and "0x10"; they are refused here. A
    // point needs a digit on at least one side, and an exponent needs digits.
    for (const char* Bad : {"", "1,5", "abc", "inf", "nan", "1e", "0x10", "1.5x", "+-1", "."}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(StrToFloat(Bad), EConvertError);
        EXPECT_EQ(StrToFloatDef(Bad, -1), -1);
    }
}

TEST(Strings, BooleansQuotesAndPositions) {
    // Without the second argument a Boolean is written as a number, and true is -1, not 1.
    EXPECT_EQ(BoolToStr(true), "-1");
    EXPECT_EQ(BoolToStr(false, true), "False");
    EXPECT_TRUE(StrToBool("true"));
    EXPECT_FALSE(StrToBool(" FALSE "));
    // Any number other than zero would be expected to read as true, and 2 stands for those that
    // BoolToStr never writes.
    EXPECT_TRUE(StrToBool("2"));
    EXPECT_FALSE(StrToBool("0"));
    EXPECT_THROW(StrToBool("yes"), EConvertError);

    EXPECT_EQ(QuotedStr("O'Brien"), "'O''Brien'");
    EXPECT_EQ(QuotedStr(""), "''");
    // Each of the two quotes is doubled and a pair is put around them, six in all.
    EXPECT_EQ(QuotedStr("''"), "''''''");

    EXPECT_EQ(Pos("b", "abc"), 2u);
    EXPECT_EQ(Pos("abc", "abc"), 1u);
    EXPECT_EQ(Pos("x", "abc"), 0u);
    // Positions count from 1, so 0 is free to mean not found, and an empty text is never found.
    EXPECT_EQ(Pos("", "abc"), 0u);
    EXPECT_EQ(Copy("abcdef", 2, 3), "bcd");
    // A start below 1 is taken as 1 without shortening the count, so two characters still come
    // back.
    EXPECT_EQ(Copy("abc", 0, 2), "ab");
    // A count that runs past the end is cut to what is there; a start past the end or a negative
    // count gives an empty text.
    EXPECT_EQ(Copy("abc", 3, 10), "c");
    EXPECT_EQ(Copy("abc", 4, 1), "");
    EXPECT_EQ(Copy("abc", 1, -1), "");
    EXPECT_EQ(StringOfChar('-', 3), "---");
}

}  // namespace
