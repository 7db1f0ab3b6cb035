// The map from DOS drive letters to host directories.
//
// Drive C is the working directory at start-up unless `--drive C=DIR` says
// otherwise; other letters exist only when mapped. Each drive has a current
// directory (its root at start). Components of a DOS path are spelled in
// the host's UTF-8 and matched against the host without regard to case
// (host_names.h); a mapped path never leaves its drive's directory.
#pragma once

#include <cstddef>

namespace pinstall {

// A host path and its zero: the host's PATH_MAX.
inline constexpr std::size_t HOST_PATH_SIZE = 4096;

// Back to the start-up map: C is the process's working directory.
void reset_drive_map();
// Maps (or remaps) a drive; false when the letter or directory is unusable.
bool map_drive(char letter, const char* host_directory);
bool drive_exists(char letter);
const char* drive_host_directory(char letter);  // nullptr when unmapped

bool is_dos_path(const char* path);  // a letter and a colon first

// Turns a DOS path (or a host path, unchanged) into a host path. Existing
// components are found without regard to case; missing ones keep the
// spelling given. False when the drive is not mapped or the result does
// not fit.
bool resolve_path(const char* path, char* host_path, std::size_t host_path_size);

// The same for a file to read. A host path names its file as it stands
// when that exists; otherwise its last component is matched without regard
// to case in its directory, the first match in directory order, as DOS
// finds a file by name (a volume GAME.002 is found as game.002).
bool resolve_path_to_read(const char* path, char* host_path, std::size_t host_path_size);

// The current directory of a drive, as a DOS path relative to its root
// ("" for the root); set by change_directory.
bool set_drive_current_directory(char letter, const char* dos_directory);

}  // namespace pinstall
