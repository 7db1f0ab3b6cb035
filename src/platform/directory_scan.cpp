// Directory scans over getdents64 into a fixed buffer.
#include "platform/directory_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pinstall {

bool open_directory_scan(DirectoryScan& scan, const char* host_directory) {
  // Closing first lets a scan that is used again start clean, without keeping its earlier
  // descriptor open.
  close_directory_scan(scan);
  int descriptor;
  do {
    descriptor = ::open(host_directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  scan.descriptor = descriptor;
  return true;
}

bool rewind_directory_scan(DirectoryScan& scan) {
  // Emptying the buffer makes the next name come from a fresh read at the directory's start.
  scan.filled = 0;
  scan.offset = 0;
  scan.failed = false;
  return scan.descriptor >= 0 && ::lseek(scan.descriptor, 0, SEEK_SET) == 0;
}

const char* next_directory_name(DirectoryScan& scan) {
  while (scan.descriptor >= 0) {
    if (scan.offset >= scan.filled) {
      ssize_t got = ::getdents64(scan.descriptor, scan.buffer, sizeof scan.buffer);
      // An interrupted read is simply tried again.
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) scan.failed = true;
      // A read of zero bytes is the end of the directory: nullptr then comes without setting
      // `failed`.
      if (got <= 0) return nullptr;
      scan.filled = static_cast<std::size_t>(got);
      scan.offset = 0;
    }
    // The kernel aligns every record to 8 bytes, and the buffer is aligned so.
    const auto* entry = reinterpret_cast<const struct dirent64*>(scan.buffer + scan.offset);
    // The offset moves past the record before the name is returned, so the next call continues
    // after it.
    scan.offset += entry->d_reclen;
    const char* name = entry->d_name;
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) return name;
  }
  return nullptr;
}

void close_directory_scan(DirectoryScan& scan) {
  if (scan.descriptor >= 0) ::close(scan.descriptor);
  // -1 marks the scan closed, which makes next_directory_name return nullptr.
  scan.descriptor = -1;
  scan.filled = 0;
  scan.offset = 0;
  scan.failed = false;
}

}  // namespace pinstall
