// Dates and times in the host's two forms.
//
// TDateTime is a double counting days from 30 December 1899; its fraction is the time of day.
// Before that day the sign belongs to the day part only: -1.25 is 29 December 1899, 06:00.
// TTimeStamp is the binary form: Date counts days with 1 January of year 1 as day 1 (so
// 30 December 1899 is day 693594), Time counts milliseconds since midnight.
//
// Text forms use one fixed locale on every thread: dates yyyy-mm-dd, long time hh:nn:ss,
// short time hh:nn, English day and month names. Calendar dates are proleptic Gregorian,
// years 1 to 9999. Failures raise EConvertError.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

using TDateTime = double;

struct TTimeStamp {
    int Time = 0;    // milliseconds since midnight
    int Date = 0;    // days, 1 January of year 1 being day 1
};

inline constexpr int DateDelta = 693594;                   // TTimeStamp.Date of TDateTime 0
inline constexpr int HoursPerDay = 24;
inline constexpr int MinsPerDay = 24 * 60;
inline constexpr int SecsPerDay = MinsPerDay * 60;
inline constexpr int MSecsPerDay = SecsPerDay * 1000;

bool IsLeapYear(int Year);
int DaysInMonth(int Year, int Month);

TDateTime EncodeDate(int Year, int Month, int Day);        // "Invalid argument to date encode"
bool TryEncodeDate(int Year, int Month, int Day, TDateTime& Date);
void DecodeDate(TDateTime Date, int& Year, int& Month, int& Day);
TDateTime EncodeTime(int Hour, int Min, int Sec, int MSec); // "Invalid argument to time encode"
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, TDateTime& Time);
void DecodeTime(TDateTime Time, int& Hour, int& Min, int& Sec, int& MSec);
// A date and a time of day joined by the sign rule above.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec,
                       TDateTime& Value);
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min,
                    int& Sec, int& MSec);
// 1 for Sunday to 7 for Saturday.
int DayOfWeek(TDateTime Date);

// Local time, to the millisecond.
TDateTime Now();
TDateTime Date();                                          // today at midnight
TDateTime Time();                                          // the time of day of Now

// Rounded to the nearest millisecond.
TTimeStamp DateTimeToTimeStamp(TDateTime Value);
// Raises EConvertError for a time stamp with Date below 1 or Time outside a day.
TDateTime TimeStampToDateTime(const TTimeStamp& Value);
void ValidateTimeStamp(const TTimeStamp& Value);
// Milliseconds counted from the day before 1 January of year 1.
std::int64_t TimeStampToMSecs(const TTimeStamp& Value);
TTimeStamp MSecsToTimeStamp(std::int64_t MSecs);

std::string DateToStr(TDateTime Value);                    // yyyy-mm-dd
std::string TimeToStr(TDateTime Value);                    // hh:nn:ss
// Date and time; the time is left out when it is midnight.
std::string DateTimeToStr(TDateTime Value);
// yyyy-mm-dd (also with '/' or '.'); raises "'x' is not a valid date".
TDateTime StrToDate(const std::string& S);
// hh:nn[:ss[.zzz]] with optional AM/PM; raises "'x' is not a valid time".
TDateTime StrToTime(const std::string& S);
// A date, a time, or a date, blanks and a time; raises "'x' is not a valid date and time".
TDateTime StrToDateTime(const std::string& S);
bool TryStrToDate(const std::string& S, TDateTime& Value);
bool TryStrToTime(const std::string& S, TDateTime& Value);
bool TryStrToDateTime(const std::string& S, TDateTime& Value);

// The host's tokens: c d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss
// z zzz t tt am/pm a/p ampm, '/' and ':' (the fixed separators '-' and ':'), and literal
// text in single or double quotes; "m" right after an hour token means minutes.
std::string FormatDateTime(std::string_view Fmt, TDateTime Value);

}  // namespace host
