// Format: every specifier form the system writes, and the ways a format can be wrong.
#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Format.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace host;

namespace {

// Expected is read only where a text must come out; the rows that must raise pass nullptr.
struct FormatCase {
    const char* Fmt;
    std::vector<TFormatArg> Args;
    const char* Expected;
};

const std::string Text = "text";
// The width of the argument's type decides the hex digits of a negative number: -1 as an int gives
// eight F's, this one sixteen.
const std::int64_t MinusOne64 = -1;

TEST(Format, EachFormWritesTheHostsText) {
    // On integers the precision is a least number of digits without the sign, so %.6d writes -42
    // as -000042; width pads but never cuts. A star takes its width or precision from the
    // arguments ahead of the value. An index moves the position: after %1:s and %0:s, a plain %s
    // reads argument 1 again. Width counts characters, so the three letters in five bytes get one
    // blank at width 4, while a text precision of 1 cannot hold the two-byte letter and writes
    // nothing. Arguments left over are ignored.
    const FormatCase Cases[] = {
        {"%s", {"abc"}, "abc"},
        {"Field '%s' is required", {Text}, "Field 'text' is required"},
        {"%s", {std::string_view("view")}, "view"},
        {"%s", {'c'}, "c"},
        {"%d", {42}, "42"},
        {"%d", {-42}, "-42"},
        {"%d", {INT64_MIN}, "-9223372036854775808"},
        {"%D", {7}, "7"},
        {"%.6d", {42}, "000042"},
        {"%.6d", {-42}, "-000042"},
        {"%.6d", {1234567}, "1234567"},
        {"#%s%.6d", {"P", 7}, "#P000007"},
        {"%.4d%.2d%.2d", {2024, 1, 31}, "20240131"},
        {"%.4d%.2d%.2d", {999, 12, 5}, "09991205"},
        {".%3d ", {5}, ".  5 "},
        {".%3d ", {123}, ".123 "},
        {"%3d", {1234}, "1234"},
        {"%-4d|", {7}, "7   |"},
        {"%x", {255}, "FF"},
        {"%.4x", {255}, "00FF"},
        {"%x", {-1}, "FFFFFFFF"},
        {"%x", {MinusOne64}, "FFFFFFFFFFFFFFFF"},
        {"%u", {-1}, "4294967295"},
        {"%u", {7u}, "7"},
        {"%f", {1.5}, "1.50"},
        {"%.3f", {2.0 / 3}, "0.667"},
        {"%.0f", {2.5}, "3"},
        {"%.1f", {-2.25}, "-2.3"},
        {"%.2f", {-0.001}, "0.00"},
        {"%f", {Currency::FromRaw(12345)}, "1.23"},
        {"%.2f", {Currency::FromRaw(12350)}, "1.24"},
        {"%g", {0.1}, "0.1"},
        {"%g", {1e20}, "1E20"},
        {"%g", {123456.789}, "123456.789"},
        {"%g", {1e-5}, "1E-5"},
        {"%g", {0.0001}, "0.0001"},
        {"%.3g", {2.0 / 3}, "0.667"},
        {"%e", {1234.5}, "1.23450000000000E+003"},
        {"%.3e", {-0.00012345}, "-1.23E-004"},
        {"%n", {1234567.891}, "1,234,567.89"},
        {"%.0n", {-999.0}, "-999"},
        {"%%", {}, "%"},
        {"100%% of %d", {3}, "100% of 3"},
        {"%5s|", {"ab"}, "   ab|"},
        {"%-5s|", {"ab"}, "ab   |"},
        {"%4s|", {"\xC3\xA9t\xC3\xA9"}, " \xC3\xA9t\xC3\xA9|"},
        {"%.2s", {"abcdef"}, "ab"},
        {"%.1s", {"\xC3\xA9"}, ""},
        {"%1:s %0:s %s", {"a", "b"}, "b a b"},
        {"%*d", {5, 42}, "   42"},
        {"%-*d|", {3, 1}, "1  |"},
        {"%.*f", {1, 2.25}, "2.3"},
        {"%d", {1, 2}, "1"},
        {"no specifiers", {}, "no specifiers"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_EQ(FormatV(C.Fmt, C.Args), C.Expected);
    }
}

TEST(Format, InitializerListFormMatchesTheListForm) {
    EXPECT_EQ(Format("%s%.6d", {"#P", 12}), "#P000012");
}

// The two enumerations differ in kind and underlying type, one unsigned and one signed, so the
// negative ordinal must keep its sign when widened.
enum TKindProbe : unsigned char { kpFirst, kpSecond };
enum class TScopedProbe : short { Minus = -3 };

TEST(Format, EnumerationsWriteTheirOrdinal) {
    EXPECT_EQ(Format("%d %d", {kpSecond, TScopedProbe::Minus}), "1 -3");
}

TEST(Format, PointerShowsSixteenHexDigits) {
    // The address is only written as a number and is never read through.
    const void* P = reinterpret_cast<const void*>(std::uintptr_t{0xABC});
    EXPECT_EQ(Format("%p", {P}), "0000000000000ABC");
}

TEST(Format, WrongFormatsAndArgumentsRaiseInsteadOfReadingOn) {
    // Arguments are not converted to suit a specifier: an integer is refused for %f, a numeric
    // text for %d, and a Boolean for both %d and %s. A format that ends before its type letter is
    // refused, and so is a huge width, whether written out or passed through a star.
    const FormatCase Cases[] = {
        {"%d", {1.5}, nullptr},
        {"%x", {1.5}, nullptr},
        {"%f", {1}, nullptr},
        {"%s", {5}, nullptr},
        {"%d", {"12"}, nullptr},
        {"%d", {true}, nullptr},
        {"%s", {true}, nullptr},
        {"%p", {1}, nullptr},
        {"%", {1}, nullptr},
        {"abc %", {}, nullptr},
        {"%q", {1}, nullptr},
        {"%5", {1}, nullptr},
        {"%.", {1}, nullptr},
        {"%*d", {"x", 1}, nullptr},
        {"%99999999d", {1}, nullptr},
        {"%*d", {100000000, 1}, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_THROW(FormatV(C.Fmt, C.Args), EConvertError);
    }
}

TEST(Format, TooFewArgumentsRaise) {
    // Indexes count from 0, so %2:d asks for a third argument. In the last row the star uses up
    // the 5 as its width and leaves no value to write.
    const FormatCase Cases[] = {
        {"%d", {}, nullptr},
        {"%d %d", {1}, nullptr},
        {"%.4d%.2d%.2d", {2024, 1}, nullptr},
        {"%2:d", {1, 2}, nullptr},
        {"%*d", {5}, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_THROW(FormatV(C.Fmt, C.Args), EConvertError);
    }
}

TEST(Format, ErrorMessagesNameTheFormat) {
    try {
        Format("%d rows", {"x"});
        // Reached only when Format returns normally; without it a missing exception would pass
        // unnoticed.
        FAIL();
    } catch (const EConvertError& E) {
        // An argument of the wrong kind and a missing argument have different messages, and both
        // quote the whole format.
        EXPECT_EQ(E.Message(), "Format '%d rows' invalid or incompatible with argument");
    }
    try {
        Format("%d of %d", {1});
        FAIL();
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), "No argument for format '%d of %d'");
    }
}

}  // namespace
