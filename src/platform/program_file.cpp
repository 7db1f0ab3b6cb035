/*
 * Reads the /proc/self/exe link into a static buffer, NUL-terminates it, and returns it, or
 * nullptr on failure.
 */
#include "platform/program_file.h"

#include <unistd.h>

#include <climits>

namespace pinstall {

const char* own_program_path() {
  static char path[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return nullptr;
  path[length] = '\0';
  return path;
}

}  // namespace pinstall
