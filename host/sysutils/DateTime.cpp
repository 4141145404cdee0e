// Calendar arithmetic on day numbers, conversions between the two date-time forms, and the
// fixed-locale text forms.
#include "host/sysutils/DateTime.h"

#include "host/sysutils/Exceptions.h"
#include "host/sysutils/Strings.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace host {

namespace {

// Converts between calendar fields, fractional day numbers, time stamps and text. A TDateTime
// counts days from the day whose time-stamp number is DateDelta, with the time of day as the
// fraction; before that day the fraction is still a magnitude, so it is subtracted from the day.
// Decoding and formatting go through DateTimeToTimeStamp, which rounds to whole milliseconds once
// so that date and time agree. Parsing trims the text, runs a scanner over it and finishes in the
// TryEncode functions, which hold the range checks. The Try functions report failure by their
// result, and their raising counterparts wrap them.
constexpr int CumulativeDays[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

constexpr const char* ShortDayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* LongDayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
constexpr const char* ShortMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* LongMonthNames[] = {"January", "February", "March",     "April",
                                          "May",     "June",     "July",      "August",
                                          "September", "October", "November", "December"};

constexpr const char* ShortDateFormat = "yyyy-mm-dd";
constexpr const char* LongTimeFormat = "hh:nn:ss";
constexpr const char* ShortTimeFormat = "hh:nn";

// Day numbers must fit a 32-bit TTimeStamp.Date, and their milliseconds a 64-bit count.
constexpr double MaxDays = 2147483647.0 - DateDelta;

// Time-stamp day (1 = 1 January of year 1) to calendar date; false for days below 1.
bool DayToDate(int Day, int& Year, int& Month, int& DayOfMonth) {
    if (Day <= 0)
        return false;
    constexpr int D400 = 146097, D100 = 36524, D4 = 1461;
    // Counting from zero makes each division below yield the number of completed periods.
    int T = Day - 1;
    Year = 1 + T / D400 * 400;
    T %= D400;
    int I = T / D100;
    T %= D100;
    // The last day of a 400-year cycle divides into a fourth century, which does not exist, so it
    // is put back into the third. Day 146097 leaves T = 146096, exactly 4 * 36524, and ends as 31
    // December 400.
    if (I == 4) {
        --I;
        T += D100;
    }
    Year += I * 100;
    Year += T / D4 * 4;
    T %= D4;
    I = T / 365;
    T %= 365;
    // The same correction applies to the 366th day of a leap year, the last day of a four-year
    // group.
    if (I == 4) {
        --I;
        T += 365;
    }
    Year += I;
    const auto& Table = CumulativeDays[IsLeapYear(Year)];
    Month = 1;
    // T is now the zero-based day of the year. The search ends within the table because its last
    // entry is the length of the year.
    while (T >= Table[Month])
        ++Month;
    DayOfMonth = T - Table[Month - 1] + 1;
    return true;
}

int DateToDay(int Year, int Month, int Day) {
    const int I = Year - 1;
    // Adds the days of the completed years with their leap days, the days of the completed months
    // and the day itself: 1 January of year 2 is 365 + 0 + 1 = 366. It checks nothing, so Month
    // must already be 1 to 12.
    return I * 365 + I / 4 - I / 100 + I / 400 + CumulativeDays[IsLeapYear(Year)][Month - 1] + Day;
}

// ASCII only, so format letters never depend on the process locale.
bool IsDigit(char C) { return C >= '0' && C <= '9'; }
char ToLowerAscii(char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C + 0x20) : C; }

std::string TwoDigits(int Value) {
    return std::string(1, static_cast<char>('0' + Value / 10 % 10)) +
           static_cast<char>('0' + Value % 10);
}

// Pads but never cuts: 7 at width 2 gives "07", and 123 at width 2 stays "123".
std::string ZeroPadded(int Value, std::size_t Width) {
    std::string Text = std::to_string(Value);
    if (Text.size() < Width)
        Text.insert(0, Width - Text.size(), '0');
    return Text;
}

// A small scanner over a trimmed text for the fixed date and time forms.
class TScanner {
public:
    // Only a view is kept, so the text must outlive the scanner; the callers hold the trimmed
    // string in a local for this reason.
    explicit TScanner(std::string_view Text) : FText(Text) {}

    bool AtEnd() const { return FPos >= FText.size(); }
    std::size_t Position() const { return FPos; }

    // Reads at most nine digits, which always fit an int, and fails if a tenth follows. Digits
    // lets the caller tell "24" from "0024" and scale fractions.
    bool Number(int& Value, std::size_t& Digits) {
        std::size_t Start = FPos;
        Value = 0;
        while (!AtEnd() && IsDigit(FText[FPos]) &&
               FPos - Start < 9)
            Value = Value * 10 + (FText[FPos++] - '0');
        Digits = FPos - Start;
        return Digits > 0 && (AtEnd() || !IsDigit(FText[FPos]));
    }
    // Consumes one character if it is among those in Any; otherwise the position stays, so
    // optional parts can be probed.
    bool Char(const char* Any) {
        if (AtEnd())
            return false;
        for (const char* P = Any; *P; ++P)
            if (FText[FPos] == *P) {
                ++FPos;
                return true;
            }
        return false;
    }
    void SkipBlanks() {
        while (!AtEnd() && FText[FPos] == ' ')
            ++FPos;
    }
    // Advances only on a match and does not look at what follows; ScanTime's end-of-text test
    // rejects trailing letters.
    bool Word(std::string_view W) {
        if (FText.size() - FPos < W.size() || !SameText(FText.substr(FPos, W.size()), W))
            return false;
        FPos += W.size();
        return true;
    }

private:
    std::string_view FText;
    std::size_t FPos = 0;
};

// Reads year, month and day in that order, and the two separators may differ. Text may remain
// afterwards, so callers must check for the end themselves.
bool ScanDate(TScanner& S, TDateTime& Value) {
    int Year, Month, Day;
    std::size_t YearDigits, Digits;
    if (!S.Number(Year, YearDigits) || !S.Char("-/.") || !S.Number(Month, Digits) ||
        !S.Char("-/.") || !S.Number(Day, Digits))
        return false;
    // The digit count decides, not the value, so "0024" stays the year 24.
    if (YearDigits <= 2) {
        // Two-digit years fall in the 100 years that end 50 years after the current one.
        int CurrentYear, M, D;
        DecodeDate(Date(), CurrentYear, M, D);
        // With a current year of 2024, 30 becomes 2030, while 80 first becomes 2080, which is
        // beyond 2074, and so 1980.
        Year += CurrentYear / 100 * 100;
        if (Year < CurrentYear - 50)
            Year += 100;
        else if (Year > CurrentYear + 50)
            Year -= 100;
    }
    return TryEncodeDate(Year, Month, Day, Value);
}

// Reads the hour, then optional minutes, seconds and milliseconds, then an optional AM or PM, and
// requires the text to end there.
bool ScanTime(TScanner& S, TDateTime& Value) {
    int Hour = 0, Min = 0, Sec = 0, MSec = 0;
    std::size_t Digits;
    if (!S.Number(Hour, Digits))
        return false;
    bool HasMinutes = false;
    if (S.Char(":")) {
        if (!S.Number(Min, Digits))
            return false;
        HasMinutes = true;
        if (S.Char(":")) {
            if (!S.Number(Sec, Digits))
                return false;
            if (S.Char(".")) {
                if (!S.Number(MSec, Digits) || Digits > 3)
                    return false;
                // The digits are a decimal fraction of a second, so ".5" is scaled to 500
                // milliseconds and ".05" to 50.
                for (; Digits < 3; ++Digits)
                    MSec *= 10;
            }
        }
    }
    S.SkipBlanks();
    const bool PM = S.Word("PM");
    const bool AM = !PM && S.Word("AM");
    if (AM || PM) {
        if (Hour < 1 || Hour > 12)
            return false;
        // The remainder turns 12 into 0, so 12 AM is hour 0 and 12 PM is hour 12.
        Hour = Hour % 12 + (PM ? 12 : 0);
    } else if (!HasMinutes) {
        // A bare number is not a time: "5" fails, while "5 PM" and "5:00" are accepted.
        return false;
    }
    return S.AtEnd() && TryEncodeTime(Hour, Min, Sec, MSec, Value);
}

bool HasAmPm(std::string_view Fmt) {
    const std::string Lower = LowerCase(Fmt);
    return Lower.find("am/pm") != std::string::npos || Lower.find("a/p") != std::string::npos ||
           Lower.find("ampm") != std::string::npos;
}

// Length of the run of one letter from Pos, ignoring ASCII case. Pos must lie inside Fmt, and the
// result is at least 1.
std::size_t RunOf(std::string_view Fmt, std::size_t Pos) {
    const char C = ToLowerAscii(Fmt[Pos]);
    std::size_t N = 0;
    while (Pos + N < Fmt.size() &&
           ToLowerAscii(Fmt[Pos + N]) == C)
        ++N;
    return N;
}

}  // namespace

bool IsLeapYear(int Year) { return Year % 4 == 0 && (Year % 100 != 0 || Year % 400 == 0); }

int DaysInMonth(int Year, int Month) {
    // An invalid month yields 0 instead of an index outside the table.
    if (Month < 1 || Month > 12)
        return 0;
    const auto& Table = CumulativeDays[IsLeapYear(Year)];
    return Table[Month] - Table[Month - 1];
}

bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date) {
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 ||
        Day > DaysInMonth(Year, Month))
        return false;
    Date = DateToDay(Year, Month, Day) - DateDelta;
    return true;
}

TDateTime EncodeDate(int Year, int Month, int Day) {
    TDateTime Value;
    if (!TryEncodeDate(Year, Month, Day, Value))
        throw EConvertError("Invalid argument to date encode");
    return Value;
}

// Days before 1 January of year 1 give zeros in all three fields; a value outside the supported
// range raises EConvertError.
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day) {
    if (!DayToDate(DateTimeToTimeStamp(Date).Date, Year, Month, Day))
        Year = Month = Day = 0;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time) {
    if (Hour < 0 || Hour >= 24 || Min < 0 || Min >= 60 || Sec < 0 || Sec >= 60 || MSec < 0 ||
        MSec >= 1000)
        return false;
    // The largest sum, 86399999, fits an int, and the result stays below 1; 18:00 gives 0.75.
    Time = (Hour * 3600000 + Min * 60000 + Sec * 1000 + MSec) / static_cast<double>(MSecsPerDay);
    return true;
}

TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec) {
    TDateTime Value;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, Value))
        throw EConvertError("Invalid argument to time encode");
    return Value;
}

void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec) {
    // Working from rounded milliseconds keeps a time whose fraction is slightly below its exact
    // value from losing a whole second or minute.
    const int MSecs = DateTimeToTimeStamp(Time).Time;
    Hour = MSecs / 3600000;
    Min = MSecs / 60000 % 60;
    Sec = MSecs / 1000 % 60;
    MSec = MSecs % 1000;
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec,
                       TDateTime& Value) {
    TDateTime D, T;
    if (!TryEncodeDate(Year, Month, Day, D) || !TryEncodeTime(Hour, Min, Sec, MSec, T))
        return false;
    // On negative days the time moves the number away from zero: day -1 at 06:00 is -1.25, which
    // DateTimeToTimeStamp splits back the same way.
    Value = D < 0 ? D - T : D + T;
    return true;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec) {
    TDateTime Value;
    if (!TryEncodeDateTime(Year, Month, Day, Hour, Min, Sec, MSec, Value))
        throw EConvertError("Invalid argument to date encode");
    return Value;
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec) {
    DecodeDate(Value, Year, Month, Day);
    DecodeTime(Value, Hour, Min, Sec, MSec);
}

// 1 is Sunday and 7 Saturday: time-stamp day 1 is a Monday and gives 2.
int DayOfWeek(TDateTime Date) { return DateTimeToTimeStamp(Date).Date % 7 + 1; }

TDateTime Now() {
    const auto Since = std::chrono::system_clock::now().time_since_epoch();
    const auto MSecs = std::chrono::duration_cast<std::chrono::milliseconds>(Since).count();
    const std::time_t Seconds = static_cast<std::time_t>(MSecs / 1000);
    std::tm Local{};
    localtime_r(&Seconds, &Local);
    // tm_year counts from 1900 and tm_mon from 0. tm_sec can be 60 in a leap second, which
    // TryEncodeTime would reject, so it is held at 59.
    return EncodeDateTime(Local.tm_year + 1900, Local.tm_mon + 1, Local.tm_mday, Local.tm_hour,
                          Local.tm_min, Local.tm_sec < 60 ? Local.tm_sec : 59,
                          static_cast<int>(MSecs % 1000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    // The clock is read once; with two readings, a midnight between them would spoil the
    // difference.
    const TDateTime Value = Now();
    return Value - std::trunc(Value);
}

TTimeStamp DateTimeToTimeStamp(TDateTime Value) {
    if (!std::isfinite(Value) || std::fabs(Value) >= MaxDays)
        throw EConvertError(Format("%g is not a valid date and time", {Value}));
    // The range check above must come first, as it keeps the casts here and below within range. A
    // value of -1.25 gives -108000000 milliseconds, which splits into day -1 and 21600000, or
    // 06:00.
    const auto MSecs = static_cast<std::int64_t>(std::nearbyint(Value * MSecsPerDay));
    TTimeStamp Result;
    // Truncating division keeps the sign on the day part; the time of day is the magnitude
    // of what remains.
    Result.Date = DateDelta + static_cast<int>(MSecs / MSecsPerDay);
    Result.Time = static_cast<int>((MSecs < 0 ? -MSecs : MSecs) % MSecsPerDay);
    return Result;
}

void ValidateTimeStamp(const TTimeStamp& Value) {
    if (Value.Time < 0 || Value.Time >= MSecsPerDay || Value.Date <= 0)
        throw EConvertError(Format("'%d.%d' is not a valid timestamp", {Value.Time, Value.Date}));
}

TDateTime TimeStampToDateTime(const TTimeStamp& Value) {
    ValidateTimeStamp(Value);
    std::int64_t MSecs = static_cast<std::int64_t>(Value.Date - DateDelta) * MSecsPerDay;
    // Mirrors the split in DateTimeToTimeStamp: one day before DateDelta at 06:00 gives -86400000
    // - 21600000, which is -1.25 days.
    MSecs += MSecs >= 0 ? Value.Time : -Value.Time;
    return static_cast<double>(MSecs) / MSecsPerDay;
}

std::int64_t TimeStampToMSecs(const TTimeStamp& Value) {
    // Counts from time-stamp day 0, not from the TDateTime origin. MSecsToTimeStamp reverses it
    // for stamps that pass ValidateTimeStamp.
    return static_cast<std::int64_t>(Value.Date) * MSecsPerDay + Value.Time;
}

TTimeStamp MSecsToTimeStamp(std::int64_t MSecs) {
    TTimeStamp Result;
    Result.Date = static_cast<int>(MSecs / MSecsPerDay);
    Result.Time = static_cast<int>(MSecs % MSecsPerDay);
    return Result;
}

std::string DateToStr(TDateTime Value) { return FormatDateTime(ShortDateFormat, Value); }
std::string TimeToStr(TDateTime Value) { return FormatDateTime(LongTimeFormat, Value); }
std::string DateTimeToStr(TDateTime Value) { return FormatDateTime("c", Value); }

bool TryStrToDate(const std::string& S, TDateTime& Value) {
    const std::string Text = Trim(S);
    TScanner Scan(Text);
    return ScanDate(Scan, Value) && Scan.AtEnd();
}

bool TryStrToTime(const std::string& S, TDateTime& Value) {
    const std::string Text = Trim(S);
    TScanner Scan(Text);
    return ScanTime(Scan, Value);
}

bool TryStrToDateTime(const std::string& S, TDateTime& Value) {
    const std::string Text = Trim(S);
    TScanner Scan(Text);
    TDateTime D;
    // A text that does not start with a date is tried as a time alone, so "12:30" yields just the
    // fraction of a day.
    if (!ScanDate(Scan, D))
        return TryStrToTime(Text, Value);
    if (Scan.AtEnd()) {
        Value = D;
        return true;
    }
    const std::size_t AfterDate = Scan.Position();
    Scan.SkipBlanks();
    TDateTime T;
    // At least one blank must separate date and time, so "2024-01-05T10:00" is refused.
    if (Scan.Position() == AfterDate || !ScanTime(Scan, T))
        return false;
    Value = D < 0 ? D - T : D + T;
    return true;
}

TDateTime StrToDate(const std::string& S) {
    TDateTime Value;
    if (!TryStrToDate(S, Value))
        throw EConvertError(Format("'%s' is not a valid date", {S}));
    return Value;
}

TDateTime StrToTime(const std::string& S) {
    TDateTime Value;
    if (!TryStrToTime(S, Value))
        throw EConvertError(Format("'%s' is not a valid time", {S}));
    return Value;
}

TDateTime StrToDateTime(const std::string& S) {
    TDateTime Value;
    if (!TryStrToDateTime(S, Value))
        throw EConvertError(Format("'%s' is not a valid date and time", {S}));
    return Value;
}

// Walks the format in runs of equal letters, each case setting N to the characters it consumes.
// The composite codes call this function again with the fixed formats, which contain no composite
// codes, so the nesting is one level deep.
std::string FormatDateTime(std::string_view Fmt, TDateTime Value) {
    int Year, Month, Day, Hour, Min, Sec, MSec;
    DecodeDateTime(Value, Year, Month, Day, Hour, Min, Sec, MSec);
    const int WeekDay = DayOfWeek(Value) - 1;
    // Settled before the loop, because an hour is normally written before its AM/PM marker is
    // reached.
    const bool TwelveHour = HasAmPm(Fmt);
    std::string Out;
    bool AfterHour = false;
    for (std::size_t Pos = 0; Pos < Fmt.size();) {
        const char C = Fmt[Pos];
        const char Lower = ToLowerAscii(C);
        std::size_t N = RunOf(Fmt, Pos);
        bool WasHour = false;
        switch (Lower) {
        case '"':
        case '\'': {
            // The literal ends at the next quote of the same kind, so the other kind can appear
            // inside it; without a closing quote it runs to the end of the format.
            const std::size_t Close = Fmt.find(C, Pos + 1);
            const std::size_t End = Close == std::string_view::npos ? Fmt.size() : Close;
            Out.append(Fmt.substr(Pos + 1, End - Pos - 1));
            N = (End < Fmt.size() ? End + 1 : End) - Pos;
            break;
        }
        case 'c':
            N = 1;
            Out += FormatDateTime(ShortDateFormat, Value);
            // The time is left out when it is midnight to the second, even if milliseconds remain.
            if (Hour != 0 || Min != 0 || Sec != 0)
                Out += " " + FormatDateTime(LongTimeFormat, Value);
            break;
        case 'd':
            // Capping N leaves the rest of a longer run to be read as a new code on the next pass.
            N = N > 6 ? 6 : N;
            if (N == 1 || N == 2)
                Out += ZeroPadded(Day, N);
            else if (N == 3)
                Out += ShortDayNames[WeekDay];
            else if (N == 4)
                Out += LongDayNames[WeekDay];
            else
                Out += FormatDateTime(ShortDateFormat, Value);
            break;
        case 'm':
            // After an hour, "m" means minutes: in "hh:mm mm" the first pair prints minutes and
            // the second the month.
            if (AfterHour) {
                N = N > 2 ? 2 : N;
                Out += ZeroPadded(Min, N);
            } else {
                N = N > 4 ? 4 : N;
                if (N <= 2)
                    Out += ZeroPadded(Month, N);
                else
                    Out += (N == 3 ? ShortMonthNames : LongMonthNames)[Month - 1];
            }
            break;
        case 'y':
            // The whole run is consumed, whatever its length: one or two letters print 2024 as
            // "24", more print "2024".
            Out += N <= 2 ? TwoDigits(Year % 100) : ZeroPadded(Year, 4);
            break;
        case 'h': {
            N = N > 2 ? 2 : N;
            int H = Hour;
            if (TwelveHour)
                H = Hour % 12 == 0 ? 12 : Hour % 12;
            Out += ZeroPadded(H, N);
            WasHour = true;
            break;
        }
        case 'n':
            N = N > 2 ? 2 : N;
            Out += ZeroPadded(Min, N);
            break;
        case 's':
            N = N > 2 ? 2 : N;
            Out += ZeroPadded(Sec, N);
            break;
        case 'z':
            N = N >= 3 ? 3 : 1;
            Out += ZeroPadded(MSec, N);
            break;
        case 't':
            N = N > 2 ? 2 : N;
            Out += FormatDateTime(N == 1 ? ShortTimeFormat : LongTimeFormat, Value);
            break;
        case 'a': {
            const std::string_view Rest = Fmt.substr(Pos);
            N = 1;
            if (Rest.size() >= 5 && SameText(Rest.substr(0, 5), "am/pm")) {
                // The case of the marker's first letter chooses the case of the output; "ampm"
                // below always prints capitals.
                const bool Upper = Rest[0] == 'A';
                Out += Hour < 12 ? (Upper ? "AM" : "am") : (Upper ? "PM" : "pm");
                N = 5;
            } else if (Rest.size() >= 4 && SameText(Rest.substr(0, 4), "ampm")) {
                Out += Hour < 12 ? "AM" : "PM";
                N = 4;
            } else if (Rest.size() >= 3 && SameText(Rest.substr(0, 3), "a/p")) {
                const bool Upper = Rest[0] == 'A';
                Out += Hour < 12 ? (Upper ? 'A' : 'a') : (Upper ? 'P' : 'p');
                N = 3;
            } else {
                Out += C;
            }
            break;
        }
        case '/':
            N = 1;
            Out += '-';
            break;
        default:
            N = 1;
            Out += C;
            break;
        }
        // Blanks and colons keep the hour pending, and anything else, quoted text included, ends
        // it, so "m" in "hh'h'mm" is the month.
        if (WasHour)
            AfterHour = true;
        else if (Lower != ' ' && Lower != ':')
            AfterHour = false;
        // Each case leaves N at 1 or more, so the loop always advances.
        Pos += N;
    }
    return Out;
}

}  // namespace host
