// Exact decimals: text in and out at a precision and scale, rounding half away from zero,
// the range refused rather than cut, and the conversions to and from doubles and Currency.
#include "host/sysutils/Bcd.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

using namespace host;

namespace {

// Reads is compared only when Result is Ok, so the refused rows leave it empty.
struct TextCase {
    const char* Text;
    int Precision, Scale;
    TBcdResult Result;
    const char* Reads;
};

// Precision 10 with scale 2 leaves eight digits before the point. So 99999999.994 rounds down to
// the limit and is kept, while 99999999.995 rounds up to 100000000.00 and is refused. A negative
// text that rounds to zero, such as -0.004, loses its sign. A tiny exponent gives zero, a huge one
// is out of range.
const TextCase TextCases[] = {
    {"12.5", 10, 2, TBcdResult::Ok, "12.50"},
    {" -0.005 ", 10, 2, TBcdResult::Ok, "-0.01"},
    {"-0.004", 10, 2, TBcdResult::Ok, "0.00"},
    {"+99999999.994", 10, 2, TBcdResult::Ok, "99999999.99"},
    {"99999999.995", 10, 2, TBcdResult::OutOfRange, ""},
    {"100000000", 10, 2, TBcdResult::OutOfRange, ""},
    {"1.5e3", 10, 2, TBcdResult::Ok, "1500.00"},
    {"15E-1", 10, 0, TBcdResult::Ok, "2"},
    {"1e-1001", 10, 2, TBcdResult::Ok, "0.00"},
    {"1e1001", 38, 0, TBcdResult::OutOfRange, ""},
    {"99999999999999999999999999999999999999", 38, 0, TBcdResult::Ok, "99999999999999999999999999999999999999"},
    {"-9999999999999999999999999999.9999999999", 38, 10, TBcdResult::Ok, "-9999999999999999999999999999.9999999999"},
    {".5", 3, 1, TBcdResult::Ok, "0.5"},
    {"5.", 3, 1, TBcdResult::Ok, "5.0"},
    {"", 10, 2, TBcdResult::NotANumber, ""},
    {"-", 10, 2, TBcdResult::NotANumber, ""},
    {"1,5", 10, 2, TBcdResult::NotANumber, ""},
    {"1.2.3", 10, 2, TBcdResult::NotANumber, ""},
    {"0x10", 10, 2, TBcdResult::NotANumber, ""},
    {"1e", 10, 2, TBcdResult::NotANumber, ""},
};

TEST(Bcd, TextInAndOut) {
    for (const auto& C : TextCases) {
        SCOPED_TRACE(C.Text);
        TBcd V;
        ASSERT_EQ(StrToBcd(C.Text, C.Precision, C.Scale, V), C.Result);
        if (C.Result == TBcdResult::Ok) {
            EXPECT_EQ(BcdToStr(V), C.Reads);
            // The value carries the precision and scale asked for, not those of the text: "1.5e3"
            // at scale 2 reads 1500.00.
            EXPECT_EQ(V.Precision, C.Precision);
            EXPECT_EQ(V.Scale, C.Scale);
        }
    }
}

TEST(Bcd, TheTextsOwnScale) {
    // Without a scale argument the text decides: "1.50" keeps its trailing zero, 1e-3 needs three
    // decimals, and 2.5e1 needs none.
    for (const auto& [Text, Reads] : {std::pair{"1.50", "1.50"}, {"12", "12"}, {"1e-3", "0.001"}, {"2.5e1", "25"}}) {
        TBcd V;
        ASSERT_EQ(StrToBcd(Text, V), TBcdResult::Ok) << Text;
        EXPECT_EQ(BcdToStr(V), Reads);
    }
}

TEST(Bcd, DoublesAndCurrency) {
    TBcd V;
    ASSERT_EQ(DoubleToBcd(0.1, 18, 4, V), TBcdResult::Ok);
    EXPECT_EQ(BcdToStr(V), "0.1000") << "the double's shortest digits, not its binary expansion";
    EXPECT_EQ(DoubleToBcd(1e39, 38, 0, V), TBcdResult::OutOfRange);
    // Infinity counts as out of range, not as something that is no number.
    EXPECT_EQ(DoubleToBcd(std::numeric_limits<double>::infinity(), 38, 0, V), TBcdResult::OutOfRange);
    ASSERT_EQ(StrToBcd("12345678901234.5678", 18, 4, V), TBcdResult::Ok);
    EXPECT_EQ(BcdToDouble(V), 12345678901234.5678);
    Currency C;
    ASSERT_TRUE(BcdToCurr(V, C));
    // Raw counts ten-thousandths, so the four decimals become the last four digits of the integer.
    EXPECT_EQ(C.Raw(), 123456789012345678);
    ASSERT_EQ(StrToBcd("-922337203685477.5808", 19, 4, V), TBcdResult::Ok);
    ASSERT_TRUE(BcdToCurr(V, C));
    EXPECT_EQ(C.Raw(), INT64_MIN);
    // At four decimals this rounds to .5808, one unit above the largest Currency, which ends in
    // .5807.
    ASSERT_EQ(StrToBcd("922337203685477.58075", 20, 5, V), TBcdResult::Ok);
    EXPECT_FALSE(BcdToCurr(V, C)) << "rounds past Currency's range";
    // Raw -15 is -0.0015, a tie at three decimals, and goes away from zero.
    ASSERT_EQ(CurrToBcd(Currency::FromRaw(-15), 10, 3, V), TBcdResult::Ok);
    EXPECT_EQ(BcdToStr(V), "-0.002");
    EXPECT_EQ(BcdLimitText(10, 2), "99999999.99");
    // With precision equal to scale no digit is left before the point, and a single zero is
    // written there.
    EXPECT_EQ(BcdLimitText(3, 3), "0.999");
}

}  // namespace
