// DOS packed stamps to host times through the local time zone.
#include "platform/dos_time.h"

namespace pinstall {

namespace {

// Gregorian rule: 2000 is a leap year, 2100 is not, and seven year bits reach both (1980 to 2107).
bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since DAYS is indexed unchecked; dos_stamp_to_time tests the month
// before calling.
int days_in_month(int year, int month) {
  static constexpr int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : DAYS[month - 1];
}

}  // namespace

bool dos_stamp_to_time(std::uint16_t dos_time, std::uint16_t dos_date, std::time_t& host_time) {
  // Seconds are stored halved, so field 29 gives 58, while 30 and 31 give 60 and 62 and are
  // refused below.
  int seconds = (dos_time & 0x1F) * 2;
  int minutes = (dos_time >> 5) & 0x3F;
  int hours = dos_time >> 11;
  int day = dos_date & 0x1F;
  int month = (dos_date >> 5) & 0x0F;
  int year = 1980 + (dos_date >> 9);
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hours > 23 ||
      minutes > 59 || seconds > 58)
    return false;

  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hours;
  fields.tm_min = minutes;
  fields.tm_sec = seconds;
  fields.tm_isdst = -1;  // whatever the local rules say for that day
  std::time_t result = std::mktime(&fields);
  if (result == static_cast<std::time_t>(-1)) return false;
  // host_time is written only on success and left as it was on every failure.
  host_time = result;
  return true;
}

}  // namespace pinstall
