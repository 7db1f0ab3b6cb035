// Directories, drive space and file stamps. Streams, the file search and
// the process exit have files of their own (disk_files_*.cpp); the current
// drive and directory live with the drive map.
#include "platform/disk_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos_disk_free.h"
#include "platform/dos_time.h"
#include "platform/drive_map.h"
#include "platform/disk_files_images.h"
#include "platform/name_index.h"
#include "platform/write_confinement.h"

namespace pinstall {

// Below the destination, never inside a linked directory (write_confinement.h).
// The new name goes into the name index, which may have read its parent.
int make_directory(const char* path) {
  char host_path[HOST_PATH_SIZE];
  if (path == nullptr || !resolve_path(path, host_path, sizeof host_path)) return -1;
  const char* name = nullptr;
  const int parent = open_parent_directory(host_path, &name);
  if (parent < 0) return -1;
  const int made = ::mkdirat(parent, name, 0777);
  ::close(parent);
  if (made != 0) return -1;
  note_created_name(host_path);
  return 0;
}

DiskFree disk_free(int drive_number) {
  if (drive_number >= 1 && drive_number <= 26 && is_image_drive(static_cast<char>('A' + drive_number - 1)))
    return image_disk_free(static_cast<char>('A' + drive_number - 1));
  const char* directory =
      drive_number >= 1 && drive_number <= 26 ? drive_host_directory(static_cast<char>('A' + drive_number - 1))
                                              : nullptr;
  struct statvfs file_system;
  if (directory == nullptr || ::statvfs(directory, &file_system) != 0) return DiskFree{NO_SUCH_DRIVE, 0, 0, 0};
  std::uint64_t block_size = file_system.f_frsize != 0 ? file_system.f_frsize : file_system.f_bsize;
  return dos_disk_free(block_size, file_system.f_bavail, file_system.f_blocks);
}

// Access and modification time both take the stamp. The handle may be
// read-only: the owner of a file may set its times through any handle. A
// file on a diskette image is write-protected.
int set_file_time(int handle, std::uint16_t dos_time, std::uint16_t dos_date) {
  if (is_image_handle(handle)) return -1;
  std::time_t host_time;
  if (!dos_stamp_to_time(dos_time, dos_date, host_time)) return -1;
  const struct timespec times[2] = {{host_time, 0}, {host_time, 0}};
  return ::futimens(handle, times) == 0 ? 0 : -1;
}

}  // namespace pinstall
