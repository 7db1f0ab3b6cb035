// An index of the names in host directories, by their upper-case form
// (ASCII letters and the letter pairs of code page 437, host_names.h), so
// that matching a DOS name against a directory without regard to
// case reads the directory once, not once for every name looked up in it.
//
// A directory is read the first time a name is looked up in it; from then
// on the index tells, for each folded name, which spellings the directory
// holds: its upper-case form, its lower-case form, or some other. Names the
// process creates afterwards are noted (note_created_name). Directories
// are known by device and inode, so every path to one shares its entry.
//
// The index lives in fixed static tables (512 KiB of names, 1024
// directories). When they fill up they are emptied and directories are
// read again as they are needed; a directory whose names alone do not fit
// is read in full for every lookup, as if there were no index.
//
// What the index answers is a hint that never sends a name to a wrong
// file: an upper- or lower-case form must still be confirmed on the host
// (lstat), and anything less plain means reading the directory.
#pragma once

#include <cstddef>

namespace pinstall {

enum class IndexedSpelling {
  absent,      // no name of the directory equals the name ignoring case
  upper_case,  // the one such name is the name's upper-case form
  lower_case,  // the one such name is the name's lower-case form
  unknown,     // another spelling, several, or the directory is not indexed
};

// What `host_directory` holds that equals `name` ignoring case.
IndexedSpelling indexed_spelling(const char* host_directory, const char* name);

// Notes that the process created the host path's last component (a file,
// a directory, or the target of a rename). Directories not indexed yet
// need no note: reading them will find the name.
void note_created_name(const char* host_path);

// Empties the index and gives it its full capacity.
void reset_name_index();

// Test support: how many names the index holds before it counts as full,
// less than its capacity; reset_name_index restores the capacity.
void limit_name_index(std::size_t names);

}  // namespace pinstall
