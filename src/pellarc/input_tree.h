// The files a new archive stores: every regular file of the input
// directory and of its subdirectories, two levels deep at most, each with
// its DOS 8.3 name (upper-case), its subdirectory names and the DOS stamp
// of its modification time. Symbolic links are followed. The files come
// sorted, those of the top directory first, so that the installer's look
// at the first four entries sees the product's main files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pellarc/dos_stamp.h"

namespace pellarc {

struct InputFile {
  std::filesystem::path host_path;
  std::string name;            // as stored: the 8.3 name in upper case
  std::string subdirectory_1;  // empty when the file is in the top directory
  std::string subdirectory_2;
  DosStamp stamp;
  std::uint64_t size = 0;
};

// What is not stored: files and directories whose path below the input
// directory matches a pattern (DOS wildcards, entry_patterns.h), and the
// files of the archive being written, found by device and inode, so that
// an archive written into its own input never packs itself or its earlier
// volumes (each is named in a warning).
struct InputExclusions {
  std::vector<std::string> patterns;
  std::vector<std::filesystem::path> own_files;  // those that exist are left out
};

// Every problem of the tree (a name that is not 8.3, a third level, two
// names that are one on DOS, something that is not a file) is one message
// "PATH: ..." appended to `problems`. A stamp clamped to the DOS range is
// a warning on standard error. ToolError when `input_directory` is not a
// readable directory.
std::vector<InputFile> scan_input_tree(const std::filesystem::path& input_directory,
                                       const InputExclusions& exclusions, std::vector<std::string>& problems);

}  // namespace pellarc
