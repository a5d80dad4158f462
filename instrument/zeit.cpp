/*
 * Supplies the PC's local time and formats dates and times as two-digit fields. PcNow uses a clock
 * installed with SetPcClock when there is one, else the system's local time. Every field is
 * printed modulo 100, so a year keeps only its last two digits.
 */
#include "zeit.h"

#include <chrono>
#include <cstdio>
#include <ctime>

char DateSeparator = '.';

namespace {

PcTime SystemNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &secs);  // the same, with the arguments the other way round
#else
  localtime_r(&secs, &local);
#endif
  PcTime t;
  t.Year = local.tm_year + 1900;
  t.Month = local.tm_mon + 1;
  t.Day = local.tm_mday;
  t.Hour = local.tm_hour;
  t.Minute = local.tm_min;
  t.Second = local.tm_sec;
  // The milliseconds come from the same reading as the seconds, so the two match.
  t.Msec = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

PcClock& Clock() {
  // A function-local static is built on first use, so SetPcClock works even during static
  // initialisation.
  static PcClock clock;
  return clock;
}

std::string TwoDigits(int a, char sep1, int b, char sep2, int c) {
  char buf[16];
  // With each field kept below 100, the text is eight characters, well inside buf.
  std::snprintf(buf, sizeof buf, "%02d%c%02d%c%02d", a % 100, sep1, b % 100, sep2, c % 100);
  return buf;
}

}  // namespace

PcTime PcNow() { return Clock() ? Clock()() : SystemNow(); }

void SetPcClock(PcClock clock) { Clock() = std::move(clock); }

std::string DateText(const PcTime& t) { return TwoDigits(t.Day, '.', t.Month, '.', t.Year); }
std::string DateText() { return DateText(PcNow()); }

std::string TimeText(const PcTime& t) { return TwoDigits(t.Hour, TimeSeparator, t.Minute, TimeSeparator, t.Second); }
std::string TimeText() { return TimeText(PcNow()); }

std::string ClockText(const TDateTime& t) {
  std::string text = TwoDigits(t.Day, '.', t.Month, '.', t.Year);
  // A time of exactly midnight prints as the date alone.
  if (t.Hour != 0 || t.Minute != 0 || t.Second != 0)
    text += ' ' + TwoDigits(t.Hour, TimeSeparator, t.Minute, TimeSeparator, t.Second);
  return text;
}

bool IsValidDate(int year, int month, int day) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  // Gregorian rule: 1900 is not a leap year, 2000 is.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  const int length = kDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= length;
}
