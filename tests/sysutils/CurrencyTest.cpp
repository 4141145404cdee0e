// Currency: exact fixed-point arithmetic and its text forms.
#include "host/sysutils/Currency.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host;

namespace {

TEST(Currency, TextForms) {
    struct Case { std::int64_t Raw; const char* Short; const char* Two; };
    // Raw is in ten-thousandths: 125000 is 12.5. The short form drops trailing zeros, the other
    // rounds to a fixed count. So 99995 (9.9995) carries into 10.00, and -1 becomes 0.00 without a
    // sign. INT64_MIN has no positive counterpart in 64 bits, yet its text must come out whole.
    const Case Cases[] = {
        {125000, "12.5", "12.50"},
        {-1, "-0.0001", "0.00"},
        {30000, "3", "3.00"},
        {0, "0", "0.00"},
        {-12345, "-1.2345", "-1.23"},
        {99995, "9.9995", "10.00"},
        {INT64_MIN, "-922337203685477.5808", "-922337203685477.58"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Short);
        EXPECT_EQ(CurrToStr(Currency::FromRaw(C.Raw)), C.Short);
        EXPECT_EQ(CurrToStrF(Currency::FromRaw(C.Raw), 2), C.Two);
    }
    EXPECT_EQ(CurrToStrF(Currency(2), 6), "2.000000");
    // 0.5 at no decimals is a tie and rounds away from zero.
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(5000), 0), "1");
}

TEST(Currency, ParsesTextExactly) {
    struct Case { const char* Text; std::int64_t Raw; };
    // A fifth decimal is rounded half away from zero: 1.00005 becomes 1.0001, raw 10001, and
    // -0.00005 becomes raw -1.
    const Case Cases[] = {
        {"12.34567", 123457}, {"1.00005", 10001}, {"-0.00005", -1}, {" 7 ", 70000},
        {"+.5", 5000},        {"1e3", 10000000},  {"0.1", 1000},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        EXPECT_EQ(StrToCurr(C.Text).Raw(), C.Raw);
    }
    // The last text is a proper number, but times 10000 it exceeds 64 bits; that too is a
    // conversion error, not EOverflow.
    for (const char* Bad : {"", "abc", "1.2.3", "1,5", "-", "999999999999999999"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(StrToCurr(Bad), EConvertError);
    }
}

TEST(Currency, ArithmeticIsExactAndChecked) {
    EXPECT_EQ(StrToCurr("0.1") + StrToCurr("0.2"), StrToCurr("0.3"));
    // 15000 * 22500 / 10000 is 33750, that is 3.375.
    EXPECT_EQ((StrToCurr("1.5") * StrToCurr("2.25")).Raw(), 33750);
    EXPECT_EQ((Currency(1) / Currency(3)).Raw(), 3333);
    // -6666.67 goes to the nearest unit, -6667; cutting would give -6666.
    EXPECT_EQ((Currency(-2) / Currency(3)).Raw(), -6667);
    EXPECT_EQ((Currency(5) - Currency(7)).Raw(), -20000);
    EXPECT_LT(Currency(-1), Currency(0));
    // Round sends ties to the even neighbour, 2.5 to 2 and 3.5 to 4, unlike the text forms.
    EXPECT_EQ(Currency::FromRaw(25000).Round(), 2);
    EXPECT_EQ(Currency::FromRaw(35000).Round(), 4);
    EXPECT_EQ(Currency::FromDouble(2.5).Raw(), 25000);
    EXPECT_DOUBLE_EQ(Currency::FromRaw(15).ToDouble(), 0.0015);

    EXPECT_THROW(Currency::FromRaw(INT64_MAX) + Currency::FromRaw(1), EOverflow);
    EXPECT_THROW(-Currency::FromRaw(INT64_MIN), EOverflow);
    EXPECT_THROW(Currency::FromRaw(INT64_MAX) * Currency(2), EOverflow);
    EXPECT_THROW(Currency(1) / Currency(0), EZeroDivide);
    EXPECT_THROW(Currency::FromDouble(1e300), EOverflow);
    EXPECT_THROW(Currency::FromDouble(std::nan("")), EOverflow);
    // The argument fits in 64 bits, but scaling it by 10000 does not.
    EXPECT_THROW(Currency::FromInt64(INT64_MAX / 1000), EOverflow);
}

}  // namespace
