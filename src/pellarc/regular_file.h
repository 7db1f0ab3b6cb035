// Opening a host file to read, the one way the tool does it: the open
// never waits (a FIFO or device in the way would block it until a writer
// or the device answers), and anything but a regular file is refused.
#pragma once

#include <cstdint>
#include <string>

namespace pellarc {

struct RegularFile {
  int fd;  // the caller closes it
  std::uint64_t length;
};

// ToolError naming `path` when it cannot be opened, or with
// `not_regular_problem` when it is not a regular file.
RegularFile open_regular_file(const std::string& path,
                              const std::string& not_regular_problem = "is not a regular file");

}  // namespace pellarc
