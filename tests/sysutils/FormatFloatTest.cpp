// Picture formats of numbers, as display formats write them.
#include "host/sysutils/FormatFloat.h"

#include <gtest/gtest.h>

using namespace host;

namespace {

TEST(FormatFloat, PlaceholdersSectionsAndLiterals) {
    struct Case { const char* Fmt; double Value; const char* Text; };
    // A 0 always writes a digit, a # only where there is one: 0.5 is "0.50" under 0.00 but ".5"
    // under #.##. Sections are for positive, negative and zero values; 0.001 takes the zero
    // section because it rounds to zero at two decimals. A negative section writes its own sign or
    // brackets. Literals inside digits keep their place from the right, so 1234567 gives 123-4567.
    const Case Cases[] = {
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999, "999"},
        {"#,##0", 1000, "1,000"},
        {"0.00", 0.5, "0.50"},
        {"00.00", 1.5, "01.50"},
        {"#.##", 0.5, ".5"},
        {"0.##", 1, "1"},
        {"0.##", 1.234, "1.23"},
        {"000", 7, "007"},
        {"#", 0, ""},
        {"0", 2.5, "3"},
        {"0", -0.4, "0"},
        {"0.0", -2.25, "-2.3"},
        {".00", 12.5, "12.50"},
        {"000-0000", 1234567, "123-4567"},
        {"0", 12345, "12345"},
        {"#,##0;(#,##0)", -1234, "(1,234)"},
        {"#,##0;(#,##0)", 1234, "1,234"},
        {"0.00;;Zero", 0.001, "Zero"},
        {"0.00;-0.00;'nil'", 0, "nil"},
        {"0.00E+00", 1234.5, "1.23E+03"},
        {"0.###E-0", 0.000123, "1.23E-4"},
        {"0.0E+0", 0, "0.0E+0"},
        {"'$'#,##0.00", -5, "-$5.00"},
        {"0%", 50, "50%"},
        {"\"Total: \"0", 3, "Total: 3"},
        {"", 0.1, "0.1"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_EQ(FormatFloat(C.Fmt, C.Value), C.Text);
    }
}

TEST(FormatFloat, CurrencyKeepsEveryDigit) {
    // These 19 digits are more than a double can hold, so the formatting must work on the raw
    // integer.
    const Currency Large = Currency::FromRaw(INT64_MAX);                // 922337203685477.5807
    EXPECT_EQ(FormatCurr("#,##0.0000", Large), "922,337,203,685,477.5807");
    EXPECT_EQ(FormatCurr("0.00", Currency::FromRaw(-12345)), "-1.23");
    // -1.2350 is a tie at two decimals and rounds away from zero, and the brackets replace the
    // sign.
    EXPECT_EQ(FormatCurr("0.00;(0.00)", Currency::FromRaw(-12350)), "(1.24)");
    EXPECT_EQ(FormatCurr("", Currency::FromRaw(125000)), "12.5");
}

}  // namespace
