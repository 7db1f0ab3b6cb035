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

// Every problem of the tree (a name that is not 8.3, a third level, two
// names that are one on DOS, something that is not a file) is one message
// "PATH: ..." appended to `problems`. A stamp clamped to the DOS range is
// a warning on standard error. ToolError when `input_directory` is not a
// readable directory.
std::vector<InputFile> scan_input_tree(const std::filesystem::path& input_directory,
                                       std::vector<std::string>& problems);

}  // namespace pellarc
