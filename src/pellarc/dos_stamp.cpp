/*
 * Converts between host times and DOS packed date and time words: dos_stamp_from_local_time clamps
 * to the years a stamp can hold, host_time_of refuses stamps that name no real moment, and the
 * text functions print the fields unpacked by fields_of.
 */
#include "pellarc/dos_stamp.h"

#include <cstdio>

namespace pellarc {
namespace {

constexpr int FIRST_YEAR = 1980;
// Seven bits allow year offsets 0 to 127, so the last year is 2107.
constexpr int LAST_YEAR = FIRST_YEAR + 127;  // seven bits of years

struct StampFields {
  int year, month, day, hour, minute, second;
};

// Date bits: year offset 9 to 15, month 5 to 8, day 0 to 4; time bits: hour 11 to 15, minute 5 to
// 10, halved seconds 0 to 4. Example: date 7375 unpacks to 1994, month 6, day 15.
StampFields fields_of(DosStamp stamp) {
  return {FIRST_YEAR + (stamp.file_date >> 9),
          (stamp.file_date >> 5) & 0x0F,
          stamp.file_date & 0x1F,
          stamp.file_time >> 11,
          (stamp.file_time >> 5) & 0x3F,
          (stamp.file_time & 0x1F) * 2};
}

DosStamp stamp_of(const StampFields& f) {
  // Odd seconds are lost: 59 is stored as 29 and reads back as 58.
  return {static_cast<std::uint16_t>((f.hour << 11) | (f.minute << 5) | (f.second / 2)),
          static_cast<std::uint16_t>(((f.year - FIRST_YEAR) << 9) | (f.month << 5) | f.day)};
}

std::tm tm_of(const StampFields& f) {
  std::tm fields{};
  fields.tm_year = f.year - 1900;
  fields.tm_mon = f.month - 1;
  fields.tm_mday = f.day;
  fields.tm_hour = f.hour;
  fields.tm_min = f.minute;
  fields.tm_sec = f.second;
  // -1 lets mktime decide whether daylight saving time applies.
  fields.tm_isdst = -1;
  return fields;
}

// timegm normalises impossible fields (30 February becomes 2 March); a
// stamp is possible when nothing had to be normalised.
bool is_possible(const StampFields& f) {
  std::tm fields = tm_of(f);
  // A stamp with day 0 normalises to the previous month's last day, so the field comparison below
  // fails.
  if (f.month < 1 || f.month > 12 || timegm(&fields) == static_cast<std::time_t>(-1)) return false;
  return fields.tm_year == f.year - 1900 && fields.tm_mon == f.month - 1 && fields.tm_mday == f.day &&
         fields.tm_hour == f.hour && fields.tm_min == f.minute && fields.tm_sec == f.second;
}

}  // namespace

StampFromHost dos_stamp_from_local_time(std::time_t host_time) {
  std::tm local{};
  // When the time cannot be converted the earliest stamp is used and the flag reports the
  // clamping.
  if (localtime_r(&host_time, &local) == nullptr) return {stamp_of({FIRST_YEAR, 1, 1, 0, 0, 0}), true};
  const int year = local.tm_year + 1900;
  if (year < FIRST_YEAR) return {stamp_of({FIRST_YEAR, 1, 1, 0, 0, 0}), true};
  if (year > LAST_YEAR) return {stamp_of({LAST_YEAR, 12, 31, 23, 59, 58}), true};
  // A leap second (60) becomes 58, the last second a stamp can hold.
  const int second = local.tm_sec > 59 ? 58 : local.tm_sec;
  return {stamp_of({year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, second}), false};
}

std::optional<std::time_t> host_time_of(DosStamp stamp, StampZone zone) {
  const StampFields f = fields_of(stamp);
  if (!is_possible(f)) return std::nullopt;
  std::tm fields = tm_of(f);
  const std::time_t result = zone == StampZone::utc ? timegm(&fields) : std::mktime(&fields);
  if (result == static_cast<std::time_t>(-1)) return std::nullopt;
  return result;
}

std::string stamp_date_text(DosStamp stamp) {
  const StampFields f = fields_of(stamp);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.year, f.month, f.day);
  return text;
}

std::string stamp_time_text(DosStamp stamp) {
  const StampFields f = fields_of(stamp);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", f.hour, f.minute, f.second);
  return text;
}

}  // namespace pellarc
