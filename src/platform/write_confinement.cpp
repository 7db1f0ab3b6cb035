#include "platform/write_confinement.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/drive_map.h"

namespace pinstall {

namespace {

char confining_directory[HOST_PATH_SIZE] = {};  // a host path; "" when writes are not confined

// The part of `host_path` below the confining directory, or nullptr.
const char* below_confining_directory(const char* host_path) {
  std::size_t length = std::strlen(confining_directory);
  if (length == 0) return nullptr;
  if (confining_directory[length - 1] == '/') --length;  // the host's root directory
  if (std::strncmp(host_path, confining_directory, length) != 0 || host_path[length] != '/') return nullptr;
  return host_path + length + 1;
}

// A directory opened only to be the base of *at calls; `follow` false
// refuses a symbolic link.
int open_directory_at(int base, const char* name, bool follow) {
#ifdef O_PATH
  int flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  if (!follow) flags |= O_NOFOLLOW;
  int descriptor;
  do {
    descriptor = ::openat(base, name, flags);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

bool confine_writes_below(const char* dos_directory) {
  char host_path[HOST_PATH_SIZE];
  lift_write_confinement();
  if (dos_directory == nullptr || !resolve_path(dos_directory, host_path, sizeof host_path)) return false;
  std::memcpy(confining_directory, host_path, sizeof confining_directory);
  return true;
}

void lift_write_confinement() { confining_directory[0] = '\0'; }

int open_parent_directory(const char* host_path, const char** last_component) {
  const char* last_slash = std::strrchr(host_path, '/');
  if (last_slash == nullptr || last_slash[1] == '\0') return -1;
  *last_component = last_slash + 1;

  char name[HOST_PATH_SIZE];
  const char* below = below_confining_directory(host_path);
  if (below == nullptr) {
    const std::size_t length = last_slash == host_path ? 1 : static_cast<std::size_t>(last_slash - host_path);
    std::memcpy(name, host_path, length);
    name[length] = '\0';
    return open_directory_at(AT_FDCWD, name, true);
  }
  int directory = open_directory_at(AT_FDCWD, confining_directory, true);
  for (const char* component = below; directory >= 0 && component < *last_component;) {
    const char* end = std::strchr(component, '/');  // there is one: the last slash at least
    const auto length = static_cast<std::size_t>(end - component);
    std::memcpy(name, component, length);
    name[length] = '\0';
    const int next = open_directory_at(directory, name, false);
    ::close(directory);
    directory = next;
    component = end + 1;
  }
  return directory;
}

}  // namespace pinstall
