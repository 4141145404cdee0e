// dbconvert and dbdatecrack of the scripted provider: enough of the library's conversions for
// the components' use (numbers, money, dates and text), done the library's way.
#include "tests/client/ScriptedState.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <variant>

using namespace mvSQLdb;

namespace scripted {

// Sizes in bytes of the types whose width is fixed. 0 marks a type whose length the caller must
// give, which includes the nullable ones such as SQLINTN.
int FixedSize(int Type) {
    switch (Type) {
    case SQLINT1: case SQLBIT: return 1;
    case SQLINT2: return 2;
    case SQLINT4: case SQLFLT4: case SQLMONEY4: case SQLDATETIM4: return 4;
    case SQLFLT8: case SQLMONEY: case SQLDATETIME: return 8;
    default: return 0;
    }
}

bool IsCharType(int Type) {
    return Type == SQLCHAR || Type == SQLVARCHAR || Type == SQLTEXT;
}

namespace {

bool IsBinaryType(int Type) {
    return Type == SQLBINARY || Type == SQLVARBINARY || Type == SQLIMAGE;
}

// The nullable types carry their size in the length: resolve them to the fixed type.
int Resolve(int Type, DBINT Length) {
    switch (Type) {
    case SQLINTN: return Length == 1 ? SQLINT1 : Length == 2 ? SQLINT2 : SQLINT4;
    case SQLFLTN: return Length == 4 ? SQLFLT4 : SQLFLT8;
    case SQLMONEYN: return Length == 4 ? SQLMONEY4 : SQLMONEY;
    case SQLDATETIMN: return Length == 4 ? SQLDATETIM4 : SQLDATETIME;
    default: return Type;
    }
}

template <class T>
T Read(const BYTE* Src) {
    T Value;
    std::memcpy(&Value, Src, sizeof Value);
    return Value;
}

template <class T>
DBINT Write(BYTE* Dest, T Value) {
    std::memcpy(Dest, &Value, sizeof Value);
    return sizeof Value;
}

// The reverse of Money: joins the halves as unsigned before the cast, so the sign comes out right.
// For -1 both halves are FFFFFFFF and the result is -1.
std::int64_t ReadMoney(const BYTE* Src) {
    const auto High = Read<std::uint32_t>(Src);
    const auto Low = Read<std::uint32_t>(Src + 4);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(High) << 32) | Low);
}

using TNumber = std::variant<double, DBDATETIME, std::string>;

// Brings the source to one of three forms: a number as double, a date, or the raw bytes as text.
// Money is divided by 10000, so 12345 becomes 1.2345. False means a type that isn't handled.
bool ReadValue(int Type, const BYTE* Src, DBINT SrcLen, TNumber& Value) {
    switch (Type) {
    case SQLINT1: case SQLBIT: Value = double(Read<std::uint8_t>(Src)); return true;
    case SQLINT2: Value = double(Read<std::int16_t>(Src)); return true;
    case SQLINT4: Value = double(Read<std::int32_t>(Src)); return true;
    case SQLFLT4: Value = double(Read<float>(Src)); return true;
    case SQLFLT8: Value = Read<double>(Src); return true;
    case SQLMONEY: Value = double(ReadMoney(Src)) / 10000.0; return true;
    case SQLMONEY4: Value = double(Read<std::int32_t>(Src)) / 10000.0; return true;
    case SQLDATETIME: Value = Read<DBDATETIME>(Src); return true;
    case SQLDATETIM4:
        // Days, then minutes, as two 16-bit values; 90 minutes become 90 * 60 * 300 = 1620000
        // ticks.
        Value = DBDATETIME{Read<std::uint16_t>(Src), Read<std::uint16_t>(Src + 2) * 60 * 300};
        return true;
    default:
        break;
    }
    if (!IsCharType(Type) && !IsBinaryType(Type))
        return false;
    const auto Size = SrcLen < 0 ? std::strlen(reinterpret_cast<const char*>(Src)) : std::size_t(SrcLen);
    Value = std::string(reinterpret_cast<const char*>(Src), Size);
    return true;
}

// A negative DestLen asks for the whole text with a terminator, and the caller's buffer must have
// room for both. Otherwise the text is cut to DestLen and no terminator is added. The terminator
// is never counted: abc returns 3.
DBINT WriteText(const std::string& Text, BYTE* Dest, DBINT DestLen) {
    if (DestLen < 0) {
        std::memcpy(Dest, Text.c_str(), Text.size() + 1);
        return static_cast<DBINT>(Text.size());
    }
    const auto Size = std::min(Text.size(), std::size_t(DestLen));
    std::memcpy(Dest, Text.data(), Size);
    return static_cast<DBINT>(Size);
}

// Fifteen significant digits hide the binary error of a double: 0.1 gives 0.1, not
// 0.10000000000000001.
std::string NumberText(double Value) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.15g", Value);
    return Text;
}

// Rounds integers and money to the nearest, halves away from zero, so 2.5 to SQLINT4 stores 3. A
// date destination is refused with -1.
DBINT WriteNumber(double Value, int DestType, BYTE* Dest, DBINT DestLen) {
    switch (DestType) {
    case SQLINT1: case SQLBIT: return Write(Dest, static_cast<std::uint8_t>(std::lround(Value)));
    case SQLINT2: return Write(Dest, static_cast<std::int16_t>(std::lround(Value)));
    case SQLINT4: return Write(Dest, static_cast<std::int32_t>(std::lround(Value)));
    case SQLFLT4: return Write(Dest, static_cast<float>(Value));
    case SQLFLT8: return Write(Dest, Value);
    case SQLMONEY4: return Write(Dest, static_cast<std::int32_t>(std::llround(Value * 10000.0)));
    case SQLMONEY: {
        const auto Bits = static_cast<std::uint64_t>(std::llround(Value * 10000.0));
        Write(Dest, static_cast<std::uint32_t>(Bits >> 32));
        Write(Dest + 4, static_cast<std::uint32_t>(Bits));
        return 8;
    }
    default:
        return IsCharType(DestType) ? WriteText(NumberText(Value), Dest, DestLen) : -1;
    }
}

}  // namespace

// Returns the bytes written, or -1. Nullable types are resolved by length first: SQLINTN with
// length 2 is handled as SQLINT2. Numeric conversions then go through double, so no case is needed
// for each pair of types.
DBINT Convert(int SrcType, const BYTE* Src, DBINT SrcLen, int DestType, BYTE* Dest, DBINT DestLen) {
    if (!Src || !Dest)
        return -1;
    SrcType = Resolve(SrcType, SrcLen);
    DestType = Resolve(DestType, DestLen);
    TNumber Value;
    if (!ReadValue(SrcType, Src, SrcLen, Value))
        return -1;
    if (const auto* Number = std::get_if<double>(&Value))
        return WriteNumber(*Number, DestType, Dest, DestLen);
    if (const auto* Date = std::get_if<DBDATETIME>(&Value))
        return DestType == SQLDATETIME ? Write(Dest, *Date) : -1;
    const std::string& Text = std::get<std::string>(Value);
    if (IsCharType(DestType) || IsBinaryType(DestType))
        return WriteText(Text, Dest, DestLen);
    char* End = nullptr;
    const double Number = std::strtod(Text.c_str(), &End);
    // End still at the start means no number was read, as with empty text; the text 12.5 to
    // SQLMONEY stores 125000.
    return End == Text.c_str() ? -1 : WriteNumber(Number, DestType, Dest, DestLen);
}

void CrackDate(const DBDATETIME& Value, DBDATEREC& Info) {
    // Days since 1 January 1900 to a civil date (proleptic Gregorian).
    const long long Z = Value.Days + 693901;   // days since 1 March of year 0
    // Splits into 400-year eras of 146097 days, rounding down for negative Z too. Counting years
    // from March puts the leap day last. For Days 0: era 4, day 109513 of it, year 299, day 306
    // from 1 March, MonthPart 10, hence day 1, month 1, year 299 + 1600 + 1 = 1900.
    const long long Era = (Z >= 0 ? Z : Z - 146096) / 146097;
    const long long DayOfEra = Z - Era * 146097;
    const long long YearOfEra = (DayOfEra - DayOfEra / 1460 + DayOfEra / 36524 - DayOfEra / 146096) / 365;
    const long long DayOfYearMarch = DayOfEra - (365 * YearOfEra + YearOfEra / 4 - YearOfEra / 100);
    const long long MonthPart = (5 * DayOfYearMarch + 2) / 153;
    const int Day = static_cast<int>(DayOfYearMarch - (153 * MonthPart + 2) / 5 + 1);
    const int Month = static_cast<int>(MonthPart < 10 ? MonthPart + 3 : MonthPart - 9);
    const int Year = static_cast<int>(YearOfEra + Era * 400 + (Month <= 2 ? 1 : 0));
    static const int DaysBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const bool Leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
    const int DayOfYear = DaysBefore[Month - 1] + Day + (Leap && Month > 2 ? 1 : 0);
    // Ticks of 1/300 second, rounded to the nearest millisecond: 1, 2 and 3 ticks give 3, 7 and
    // 10.
    const long long MSec = (static_cast<long long>(Value.Time) * 10 + 1) / 3;
    Info = DBDATEREC{};
    Info.Year = Year;
    Info.Quarter = (Month - 1) / 3 + 1;
    Info.Month = Month;
    Info.DayOfYear = DayOfYear;
    Info.Day = Day;
    Info.Week = (DayOfYear + 6) / 7;
    // Day 0 was a Monday and gives 2; the double remainder keeps dates before 1900 in range.
    Info.Weekday = static_cast<int>(((Value.Days % 7 + 7) % 7 + 1) % 7) + 1;   // 1 is Sunday
    Info.Hour = static_cast<int>(MSec / 3600000);
    Info.Minute = static_cast<int>(MSec / 60000 % 60);
    Info.Second = static_cast<int>(MSec / 1000 % 60);
    Info.Millisecond = static_cast<int>(MSec % 1000);
}

}  // namespace scripted
