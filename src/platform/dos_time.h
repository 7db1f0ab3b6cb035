// DOS packed file dates and times as host times.
//
// A DOS stamp is two 16-bit words: the time (bits 0-4 seconds / 2, 5-10
// minutes, 11-15 hours) and the date (bits 0-4 day, 5-8 month, 9-15 years
// since 1980). It counts in local time.
#pragma once

#include <cstdint>
#include <ctime>

namespace pinstall {

// The host time of a DOS stamp, read as local time; false when a field is
// impossible (month 0 or above 12, day 0 or past the month's end, hour
// above 23, minute above 59, seconds above 58).
bool dos_stamp_to_time(std::uint16_t dos_time, std::uint16_t dos_date, std::time_t& host_time);

}  // namespace pinstall
