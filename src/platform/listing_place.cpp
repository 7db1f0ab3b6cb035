// Listing places through statx birth times and the "user.pinstall.place"
// extended attribute (12 bytes: seconds, then nanoseconds, little-endian
// as the host stores them; only this host reads them).
#include "platform/listing_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>

namespace pinstall {

namespace {

constexpr const char* PLACE_ATTRIBUTE = "user.pinstall.place";
constexpr std::size_t PLACE_SIZE = sizeof(std::int64_t) + sizeof(std::uint32_t);

bool carried_place(int file, ListingPlace& place) {
  unsigned char bytes[PLACE_SIZE];
  if (::fgetxattr(file, PLACE_ATTRIBUTE, bytes, sizeof bytes) != static_cast<ssize_t>(PLACE_SIZE)) return false;
  std::memcpy(&place.seconds, bytes, sizeof place.seconds);
  std::memcpy(&place.nanoseconds, bytes + sizeof place.seconds, sizeof place.nanoseconds);
  return true;
}

// The file opened only to be examined: never waiting on a node that took
// the regular file's name meanwhile, never through a link.
int open_to_examine(int directory, const char* name) {
  return ::openat(directory, name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

bool carried_listing_place(int directory, const char* name, ListingPlace& place) {
  const int file = open_to_examine(directory, name);
  if (file < 0) return false;
  const bool carried = carried_place(file, place);
  ::close(file);
  return carried;
}

void carry_listing_place(int directory, const char* name, int file) {
  ListingPlace place;
  if (!carried_listing_place(directory, name, place)) {
    struct statx info;
    if (::statx(directory, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_BTIME, &info) != 0 ||
        !S_ISREG(info.stx_mode) || (info.stx_mask & STATX_BTIME) == 0)
      return;
    place.seconds = info.stx_btime.tv_sec;
    place.nanoseconds = info.stx_btime.tv_nsec;
  }
  unsigned char bytes[PLACE_SIZE];
  std::memcpy(bytes, &place.seconds, sizeof place.seconds);
  std::memcpy(bytes + sizeof place.seconds, &place.nanoseconds, sizeof place.nanoseconds);
  // A file system without user attributes refuses: the file then stands at
  // its own birth.
  ::fsetxattr(file, PLACE_ATTRIBUTE, bytes, sizeof bytes, 0);
}

}  // namespace pinstall
