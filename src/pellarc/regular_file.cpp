/*
 * Opens a path read-only without blocking, confirms it is a regular file, and returns the
 * descriptor with its size.
 */
#include "pellarc/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pellarc/tool_error.h"

namespace pellarc {

RegularFile open_regular_file(const std::string& path, const std::string& not_regular_problem) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) throw file_error(path, std::string("cannot be opened: ") + std::strerror(errno));
  struct stat status {};
  // fstat checks the descriptor already opened, so the file tested is the one returned. A failing
  // fstat gets the same message.
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    throw file_error(path, not_regular_problem);
  }
  return {fd, static_cast<std::uint64_t>(status.st_size)};
}

}  // namespace pellarc
