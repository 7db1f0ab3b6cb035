// DOS packed dates and times for the archive tool: from a file's host
// modification time when an archive is built, to text for listings, and
// back to a host time when a file is extracted.
//
// A DOS stamp carries no zone. It is made from the host's local time;
// seconds count in steps of two (odd seconds are rounded down); years run
// from 1980 to 2107, and a time outside them is clamped to the nearest end.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace pellarc {

struct DosStamp {
  std::uint16_t file_time = 0;
  std::uint16_t file_date = 0;
};

struct StampFromHost {
  DosStamp stamp;
  bool clamped = false;  // the host time lay before 1980 or after 2107
};

StampFromHost dos_stamp_from_local_time(std::time_t host_time);

enum class StampZone { local, utc };

// The host time the stamp names, read in `zone`; nullopt when a field is
// impossible (month 13, hour 31, 30 February, ...).
std::optional<std::time_t> host_time_of(DosStamp stamp, StampZone zone);

// "YYYY-MM-DD" and "HH:MM:SS" as the fields stand; impossible stamps are
// shown too, since a listing must show what the archive holds.
std::string stamp_date_text(DosStamp stamp);
std::string stamp_time_text(DosStamp stamp);

}  // namespace pellarc
