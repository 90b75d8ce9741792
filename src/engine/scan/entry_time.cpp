/*
 * Turns a zip entry's packed DOS date and time into UTC seconds or English text. DosFields splits
 * the two 16-bit words, and both public functions refuse values IsCalendarValue rejects.
 * EntryWriteTime counts days with DaysFromCivil; FormatEntryTime lets mktime settle the local time
 * first.
 */
#include "engine/scan/entry_time.h"

#include <ctime>

#include "platform/platform.h"

namespace velmora {
namespace {

// The "C" locale's names, so the text does not change with the user's locale.
constexpr const wchar_t* kDayNames[] = {L"Sunday",   L"Monday", L"Tuesday", L"Wednesday",
                                        L"Thursday", L"Friday", L"Saturday"};
constexpr const wchar_t* kMonthNames[] = {L"January",   L"February", L"March",    L"April",
                                          L"May",       L"June",     L"July",     L"August",
                                          L"September", L"October",  L"November", L"December"};

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // IsCalendarValue tests the month's range before calling this, so the index stays within 0..11.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// 0 = Sunday, proleptic Gregorian calendar (Sakamoto's method).
int DayOfWeek(int year, int month, int day) {
  static constexpr int kOffsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count in the previous year. Example: 1980-01-01 gives (1979 + 494 - 19 +
  // 4 + 0 + 1) % 7 = 2, Tuesday.
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + kOffsets[month - 1] + day) % 7;
}

void AppendTwoDigits(std::wstring& text, int value) {
  // Only the last two digits are kept: 7 gives "07".
  text.push_back(static_cast<wchar_t>(L'0' + value / 10 % 10));
  text.push_back(static_cast<wchar_t>(L'0' + value % 10));
}

// The fields of a DOS date and time.
struct DosFields {
  int year, month, day, hour, minute, seconds_field;
  // The date holds years since 1980 in bits 9-15, month in 5-8, day in 0-4; the time holds hour in
  // 11-15, minute in 5-10, seconds halved in 0-4.
  explicit DosFields(uint16_t dos_date, uint16_t dos_time)
      : year(1980 + (dos_date >> 9)),
        month((dos_date >> 5) & 0x0F),
        day(dos_date & 0x1F),
        hour(dos_time >> 11),
        minute((dos_time >> 5) & 0x3F),
        seconds_field(dos_time & 0x1F) {}
  // A seconds field of at most 29 means at most 58 seconds; month 0 or day 0, which the bits
  // allow, are refused.
  bool IsCalendarValue() const {
    return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month) && hour <= 23 &&
           minute <= 59 && seconds_field <= 29;
  }
};

// Days from 1970-01-01 to the date, proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day) {
  const int y = month <= 2 ? year - 1 : year;
  const int era = y / 400;  // years from 1980 on: never negative
  const int year_of_era = y - era * 400;
  // Months count from March. For 1980-01-01: y 1979, era 4, year_of_era 379, day_of_year 306,
  // result 3652.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return int64_t{era} * 146097 + day_of_era - 719468;
}

}  // namespace

bool EntryWriteTime(uint16_t dos_date, uint16_t dos_time, int64_t* utc_seconds) {
  const DosFields f(dos_date, dos_time);
  if (!f.IsCalendarValue()) return false;
  // The DOS fields carry no zone: they are read as local time, then the offset is taken away.
  const int64_t local = DaysFromCivil(f.year, f.month, f.day) * 86400 + f.hour * 3600 +
                        f.minute * 60 + f.seconds_field * 2;
  *utc_seconds = local - platform::LocalUtcOffsetNow();
  return true;
}

std::wstring FormatEntryTime(uint16_t dos_date, uint16_t dos_time) {
  const DosFields f(dos_date, dos_time);
  if (!f.IsCalendarValue()) return {};
  const int day = f.day;
  const int month = f.month;
  const int year = f.year;
  const int seconds_field = f.seconds_field;
  const int minute = f.minute;
  const int hour = f.hour;

  std::tm local{};
  local.tm_year = year - 1900;
  local.tm_mon = month - 1;
  local.tm_mday = day;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = seconds_field * 2;
  // -1 leaves mktime to decide whether daylight saving time applies.
  local.tm_isdst = -1;
  std::tm normalised = local;
  // mktime moves a time that a spring-forward skips; where it cannot represent the time at all
  // the decoded fields are shown as they are.
  if (std::mktime(&normalised) != static_cast<std::time_t>(-1)) local = normalised;

  const int y = local.tm_year + 1900;
  const int m = local.tm_mon + 1;
  std::wstring text;
  text.reserve(48);
  // The weekday comes from the normalised fields, since mktime may have moved the date.
  text += kDayNames[DayOfWeek(y, m, local.tm_mday)];
  text += L", ";
  text += kMonthNames[local.tm_mon];
  text += L' ';
  AppendTwoDigits(text, local.tm_mday);
  text += L", ";
  text += std::to_wstring(y);
  text += L' ';
  // Hour 0 shows as 12 AM, hour 13 as 01 PM. Example: date 33, time 0 give "Tuesday, January 01,
  // 1980 12:00:00 AM ".
  const int hour12 = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  AppendTwoDigits(text, hour12);
  text += L':';
  AppendTwoDigits(text, local.tm_min);
  text += L':';
  AppendTwoDigits(text, local.tm_sec);
  text += local.tm_hour < 12 ? L" AM " : L" PM ";
  return text;
}

}  // namespace velmora
