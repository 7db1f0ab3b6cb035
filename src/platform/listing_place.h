// Where a file stands in its directory's listing, and how a file that
// replaces another keeps that place.
//
// A DOS directory lists files in the order they were made, and a file
// written again keeps its slot. On the host the listing follows birth
// times, and a file put in place by a rename (staged_file.h) is a new file,
// born later than everything around it: without more, a product installed
// twice would list after the user's own files. So the replacing file
// carries the place of the file it replaces, in an extended attribute; a
// file without one stands at its birth. On a file system without user
// extended attributes, files stand at their births.
#pragma once

#include <cstdint>

namespace pinstall {

struct ListingPlace {
  std::int64_t seconds = 0;
  std::uint32_t nanoseconds = 0;
};

// The place the regular file `name` in the open directory `directory`
// carries from a file it replaced; false when it carries none (it stands
// at its birth then).
bool carried_listing_place(int directory, const char* name, ListingPlace& place);
// Gives the open file `file` the place of `name` in `directory`, when that
// is a regular file; nothing happens otherwise.
void carry_listing_place(int directory, const char* name, int file);

}  // namespace pinstall
