// Dates and times: both binary forms, the calendar, and the fixed-locale texts.
#include "host/sysutils/DateTime.h"
#include "host/sysutils/Exceptions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace host;

namespace {

TEST(DateTime, EncodeAndDecodeDatesRoundTrip) {
    // Value counts days from 1899-12-30 and Stamp counts them with 0001-01-01 as day 1, so Stamp
    // is Value + 693594 in each row. WeekDay runs from 1 for Sunday to 7 for Saturday.
    struct Case { int Year, Month, Day; double Value; int Stamp; int WeekDay; };
    // The rows take day zero and the day before it, both ends of the calendar, and 1900-03-01.
    // That last one is day 61 because 1900 has no February 29: January 1 is 2, February 1 is 33,
    // and 28 days follow.
    const Case Cases[] = {
        {1899, 12, 30, 0, 693594, 7},
        {1899, 12, 29, -1, 693593, 6},
        {1900, 1, 1, 2, 693596, 2},
        {1900, 3, 1, 61, 693655, 5},
        {2000, 2, 29, 36585, 730179, 3},
        {2024, 1, 31, 45322, 738916, 4},
        {1, 1, 1, -693593, 1, 2},
        {9999, 12, 31, 2958465, 3652059, 6},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Year) + "-" + std::to_string(C.Month) + "-" +
                     std::to_string(C.Day));
        const TDateTime D = EncodeDate(C.Year, C.Month, C.Day);
        EXPECT_EQ(D, C.Value);
        int Y, M, Dd;
        DecodeDate(D, Y, M, Dd);
        EXPECT_EQ(Y, C.Year);
        EXPECT_EQ(M, C.Month);
        EXPECT_EQ(Dd, C.Day);
        const TTimeStamp S = DateTimeToTimeStamp(D);
        EXPECT_EQ(S.Date, C.Stamp);
        EXPECT_EQ(S.Time, 0);
        EXPECT_EQ(TimeStampToDateTime(S), D);
        EXPECT_EQ(DayOfWeek(D), C.WeekDay);
    }
}

TEST(DateTime, EveryDayOfSeveralCenturiesRoundTrips) {
    // The bounds are the stamps of 0001-01-01 and 9999-12-31. A step of 97 days keeps the run
    // short while landing on varying months and weekdays.
    for (int Stamp = 1; Stamp <= 3652059; Stamp += 97) {
        int Y, M, D;
        // Subtracting DateDelta turns a stamp into the day number that DecodeDate takes.
        DecodeDate(Stamp - DateDelta, Y, M, D);
        // An assertion ends the test at the first wrong day instead of reporting thousands of
        // them.
        ASSERT_EQ(DateTimeToTimeStamp(EncodeDate(Y, M, D)).Date, Stamp);
    }
}

TEST(DateTime, LeapYearsAndInvalidDates) {
    // A century year is a leap year only when 400 divides it, so 2000 is one and 1900 and 2100 are
    // not.
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_FALSE(IsLeapYear(2100));
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    struct Bad { int Year, Month, Day; };
    for (const Bad& B : {Bad{1900, 2, 29}, Bad{2023, 2, 29}, Bad{2024, 13, 1}, Bad{2024, 0, 1},
                         Bad{2024, 4, 31}, Bad{2024, 1, 0}, Bad{0, 1, 1}, Bad{10000, 1, 1}}) {
        SCOPED_TRACE(std::to_string(B.Year) + "-" + std::to_string(B.Month));
        EXPECT_THROW(EncodeDate(B.Year, B.Month, B.Day), EConvertError);
        // 123 is a marker: a refused date must leave the caller's variable as it was.
        TDateTime D = 123;
        EXPECT_FALSE(TryEncodeDate(B.Year, B.Month, B.Day, D));
        EXPECT_EQ(D, 123);
    }
}

TEST(DateTime, TimesKeepTheirMilliseconds) {
    // Stamp is the milliseconds since midnight: 14:03:07.005 is 50400000 + 180000 + 7000 + 5 =
    // 50587005.
    struct Case { int H, M, S, MS; int Stamp; const char* Text; };
    const Case Cases[] = {
        {0, 0, 0, 0, 0, "00:00:00"},
        {14, 3, 7, 5, 50587005, "14:03:07"},
        {12, 0, 0, 0, 43200000, "12:00:00"},
        {23, 59, 59, 999, 86399999, "23:59:59"},
        {9, 5, 0, 500, 32700500, "09:05:00"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        const TDateTime T = EncodeTime(C.H, C.M, C.S, C.MS);
        int H, M, S, MS;
        DecodeTime(T, H, M, S, MS);
        EXPECT_EQ(H, C.H);
        EXPECT_EQ(M, C.M);
        EXPECT_EQ(S, C.S);
        EXPECT_EQ(MS, C.MS);
        EXPECT_EQ(DateTimeToTimeStamp(T).Time, C.Stamp);
        // The text drops the milliseconds without rounding, so 23:59:59.999 stays 23:59:59.
        EXPECT_EQ(TimeToStr(T), C.Text);
        // The same time on a later day decodes the same.
        DecodeTime(EncodeDate(2024, 1, 31) + T, H, M, S, MS);
        // With a day number in front, the double has fewer bits left for the time, so decoding
        // must round to the nearest millisecond to get the same value back.
        EXPECT_EQ(MS, C.MS);
    }
    // Hour 24 is refused; midnight is written as hour 0 of the next day.
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTime, BeforeDayZeroTheSignIsOnTheDayOnly) {
    const TDateTime V = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    // The whole part is day -1 and the fraction, read without its sign, is the time: 0.25 of a day
    // is 06:00. Ordinary addition of -1 and 0.25 would give -0.75.
    EXPECT_EQ(V, -1.25);
    int Y, M, D, H, N, S, MS;
    DecodeDateTime(V, Y, M, D, H, N, S, MS);
    // The three parts are packed into one number, so one check covers the whole date.
    EXPECT_EQ(Y * 10000 + M * 100 + D, 18991229);
    EXPECT_EQ(H, 6);
    const TTimeStamp Stamp = DateTimeToTimeStamp(V);
    EXPECT_EQ(Stamp.Date, 693593);
    EXPECT_EQ(Stamp.Time, 21600000);
    EXPECT_EQ(TimeStampToDateTime(Stamp), -1.25);
    EXPECT_EQ(DateTimeToStr(V), "1899-12-29 06:00:00");
}

TEST(DateTime, TimeStampMillisecondForms) {
    // Time comes first in the braces, then Date.
    const TTimeStamp S{50587005, 738916};
    const std::int64_t MSecs = TimeStampToMSecs(S);
    // The LL suffix makes the product 64 bits wide; it is far too large for 32.
    EXPECT_EQ(MSecs, 738916LL * 86400000 + 50587005);
    const TTimeStamp Back = MSecsToTimeStamp(MSecs);
    EXPECT_EQ(Back.Date, S.Date);
    EXPECT_EQ(Back.Time, S.Time);
    // A value a hair below midnight rounds to the next day, never to 24:00:00.
    const TTimeStamp Round = DateTimeToTimeStamp(EncodeDate(2024, 1, 31) + 0.9999999999);
    // The value is about 8.6 microseconds short of midnight, so its time rounds to 86400000 ms,
    // which must carry into the date.
    EXPECT_EQ(Round.Date, 738917);
    EXPECT_EQ(Round.Time, 0);

    // Dates start at 1, and a time must lie from 0 to MSecsPerDay - 1.
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{0, 0}), EConvertError);
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{-1, 5}), EConvertError);
    EXPECT_THROW(TimeStampToDateTime(TTimeStamp{MSecsPerDay, 5}), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(std::nan("")), EConvertError);
    EXPECT_THROW(DateTimeToTimeStamp(1e300), EConvertError);
}

TEST(DateTime, TextFormsUseTheFixedLocale) {
    const TDateTime D = EncodeDate(2024, 1, 31);
    const TDateTime DT = D + EncodeTime(14, 5, 9, 123);
    EXPECT_EQ(DateToStr(D), "2024-01-31");
    EXPECT_EQ(DateToStr(EncodeDate(5, 3, 2)), "0005-03-02");
    // A time of exactly midnight is left out of the text.
    EXPECT_EQ(DateTimeToStr(D), "2024-01-31");
    EXPECT_EQ(DateTimeToStr(DT), "2024-01-31 14:05:09");
    // Half a day with no date part falls on day zero, so its date is written as 1899-12-30.
    EXPECT_EQ(DateTimeToStr(0.5), "1899-12-30 12:00:00");

    struct Case { const char* Fmt; const char* Text; };
    // An m is the month unless it follows an hour, where it means minutes: "hh:mm" gives 14:05 but
    // "yy/m/d" gives 24-1-31. A slash is written as the fixed date separator. An am/pm marker
    // turns the hours before it to the 12-hour clock, so the whole format matters before the first
    // hour is written, and the marker's case follows the format. Quoted letters are copied as they
    // stand.
    const Case Cases[] = {
        {"dddd d mmmm yyyy", "Wednesday 31 January 2024"},
        {"ddd dd mmm yy", "Wed 31 Jan 24"},
        {"yy/m/d h:n:s", "24-1-31 14:5:9"},
        {"hh:mm", "14:05"},
        {"hh:nn:ss.zzz", "14:05:09.123"},
        {"h:nn am/pm", "2:05 pm"},
        {"h:nn AMPM", "2:05 PM"},
        {"hh a/p", "02 p"},
        {"'Date:' yyyy", "Date: 2024"},
        {"\"m\"m", "m1"},
        {"c", "2024-01-31 14:05:09"},
        {"ddddd t", "2024-01-31 14:05"},
        {"tt", "14:05:09"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Fmt);
        EXPECT_EQ(FormatDateTime(C.Fmt, DT), C.Text);
    }
}

TEST(DateTime, ParsingTexts) {
    const TDateTime D = EncodeDate(2024, 1, 31);
    EXPECT_EQ(StrToDate("2024-01-31"), D);
    EXPECT_EQ(StrToDate(" 2024/1/31 "), D);
    EXPECT_EQ(StrToTime("14:05:09"), EncodeTime(14, 5, 9, 0));
    EXPECT_EQ(StrToTime("14:05"), EncodeTime(14, 5, 0, 0));
    EXPECT_EQ(StrToTime("2:05 PM"), EncodeTime(14, 5, 0, 0));
    // 12 am is the start of the day, not noon.
    EXPECT_EQ(StrToTime("12:00 am"), 0);
    EXPECT_EQ(StrToDateTime("2024-01-31 14:05:09.123"), D + EncodeTime(14, 5, 9, 123));
    EXPECT_EQ(StrToDateTime("2024-01-31"), D);
    // A time alone is placed on day zero, leaving only the fraction.
    EXPECT_EQ(StrToDateTime("06:00"), 0.25);
    EXPECT_EQ(StrToDateTime("1899-12-29 06:00"), -1.25);

    // Besides bad shapes, a well-formed date that does not exist and text left over after the date
    // are refused.
    for (const char* Bad : {"2024-02-30", "abc", "2024-01-31x", "", "2024-01", "31.01"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(StrToDate(Bad), EConvertError);
    }
    // With a PM marker the hour may not exceed 12, a lone hour is no time, and a fraction has at
    // most three digits.
    for (const char* Bad : {"25:00", "12:60", "1:2:3:4", "13:00 PM", "12", "12:00:00.1234"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(StrToTime(Bad), EConvertError);
    }
    EXPECT_THROW(StrToDateTime("2024-01-31 25:00"), EConvertError);
    // A blank must separate the date from the time.
    EXPECT_THROW(StrToDateTime("2024-01-3114:00"), EConvertError);
    try {
        StrToDate("x");
    } catch (const EConvertError& E) {
        EXPECT_EQ(E.Message(), "'x' is not a valid date");
    }
}

TEST(DateTime, NowIsTodayPlusTheTime) {
    const TDateTime N = Now();
    EXPECT_GT(N, EncodeDate(2020, 1, 1));
    EXPECT_LE(Date(), N);
    // Time is the fraction of the day alone: 0 is allowed, 1 would already be the next day.
    EXPECT_GE(Time(), 0);
    EXPECT_LT(Time(), 1);
}

}  // namespace
