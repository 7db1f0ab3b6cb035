// The map from DOS drive letters to host directories.
//
// Drive C is the working directory at start-up unless `--drive C=DIR` says
// otherwise; other letters exist only when mapped. Each drive has a current
// directory (its root at start). Components of a DOS path are spelled in
// the host's UTF-8 and matched against the host without regard to case
// (host_names.h); a mapped path never leaves its drive's directory.
//
// A drive may instead hold a set of diskette images (image_drives.h): its
// paths then name files inside the inserted image, and resolve to no host
// path at all, so nothing on the host can be written through it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pinstall {

// A host path and its zero: the host's PATH_MAX.
inline constexpr std::size_t HOST_PATH_SIZE = 4096;

// Back to the start-up map: C is the process's working directory.
void reset_drive_map();
// Maps (or remaps) a drive; false when the letter or directory is unusable.
bool map_drive(char letter, const char* host_directory);
// Maps a drive to a set of diskette images, the first inserted; false when
// the letter is unusable or a path names no regular file.
bool map_image_drive(char letter, const std::vector<std::string>& host_image_paths);
// The letter no longer names a drive.
void unmap_drive(char letter);
bool is_image_drive(char letter);
bool drive_exists(char letter);
const char* drive_host_directory(char letter);  // nullptr when unmapped or an image drive

bool is_dos_path(const char* path);  // a letter and a colon first

// Turns a DOS path (or a host path, unchanged) into a host path. Existing
// components are found without regard to case; missing ones keep the
// spelling given. False when the drive is not mapped or the result does
// not fit, or when the drive holds images.
bool resolve_path(const char* path, char* host_path, std::size_t host_path_size);

// The same for a file to read. A host path names its file as it stands
// when that exists; otherwise its last component is matched without regard
// to case in its directory, the first match in directory order, as DOS
// finds a file by name (a volume GAME.002 is found as game.002).
bool resolve_path_to_read(const char* path, char* host_path, std::size_t host_path_size);

// A DOS path on an image drive as a path from the image's root: the
// drive's current directory and the path's components joined by '\', "."
// and ".." taken out (".." at the root stays there), the bytes as given
// (code page 437). "" is the root. False when `path` is not on an image
// drive or the result does not fit.
bool resolve_image_path(const char* path, char* image_path, std::size_t image_path_size);

// The current directory of a drive, as a DOS path relative to its root
// ("" for the root); set by change_directory.
bool set_drive_current_directory(char letter, const char* dos_directory);

}  // namespace pinstall
