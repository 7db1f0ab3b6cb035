// Staging through O_TMPFILE and linkat(), or a hidden name and renameat().
#include "platform/staged_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/listing_place.h"
#include "platform/termination_signals.h"

namespace pinstall {

namespace {

constexpr std::size_t NAME_SIZE = 256;            // a host file name and its NUL
constexpr std::size_t TEMPORARY_NAME_SIZE = 64;   // ".partial-" and two numbers
constexpr std::size_t PROC_LINK_SIZE = 40;        // "/proc/self/fd/" and a number
constexpr int NAME_ATTEMPTS = 100;                // hidden names tried before giving up
constexpr mode_t PERMISSION_BITS = 0777;          // what the new file takes from the old

struct StagedFile {
  int directory = -1;   // a duplicate of the target's directory
  int descriptor = -1;  // the new file
  char name[NAME_SIZE] = {};
  // The temporary file's name in `directory`; empty while it has none.
  char temporary_name[TEMPORARY_NAME_SIZE] = {};
};

// Changed only while the termination signals are held, so that the
// handler finds it whole.
StagedFile staged;
unsigned long temporary_names_made = 0;
bool unnamed_files_allowed = true;

void close_descriptor(int& descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  descriptor = -1;
}

// Ends the staging, with the temporary name (if any) removed.
void end_staging() {
  if (staged.temporary_name[0] != '\0') ::unlinkat(staged.directory, staged.temporary_name, 0);
  staged.temporary_name[0] = '\0';
  close_descriptor(staged.descriptor);
  close_descriptor(staged.directory);
}

// A hidden name no other file has yet, in staged.temporary_name.
void next_temporary_name() {
  std::snprintf(staged.temporary_name, sizeof staged.temporary_name, ".partial-%ld-%lu",
                static_cast<long>(::getpid()), ++temporary_names_made);
}

// A file that links in only when asked: nothing is left of it when the
// process ends before. It needs O_TMPFILE in the file system and /proc to
// link it.
int create_unnamed_file(int directory) {
#ifdef O_TMPFILE
  static const bool proc_links = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc_links || !unnamed_files_allowed) return -1;
  int descriptor;
  do {
    descriptor = ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
#else
  (void)directory;
  return -1;
#endif
}

int create_named_file(int directory) {
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    next_temporary_name();
    const int descriptor = ::openat(directory, staged.temporary_name,
                                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST && errno != EINTR) break;
  }
  const int error = errno;
  staged.temporary_name[0] = '\0';
  errno = error;
  return -1;
}

// Links the unnamed file in under `name`; false (errno set) when it cannot.
bool link_unnamed_file(const char* name) {
  char proc_link[PROC_LINK_SIZE];
  std::snprintf(proc_link, sizeof proc_link, "/proc/self/fd/%d", staged.descriptor);
  return ::linkat(AT_FDCWD, proc_link, staged.directory, name, AT_SYMLINK_FOLLOW) == 0;
}

// The staged file takes its name. A new name is linked straight in; a name
// that exists is replaced by one rename, for which an unnamed file first
// gets a hidden name of its own.
bool place_staged_file() {
  if (staged.temporary_name[0] == '\0') {
    if (link_unnamed_file(staged.name)) return true;
    if (errno != EEXIST) return false;
    for (int attempt = 0; staged.temporary_name[0] == '\0' && attempt < NAME_ATTEMPTS; ++attempt) {
      next_temporary_name();
      if (!link_unnamed_file(staged.temporary_name)) {
        staged.temporary_name[0] = '\0';
        if (errno != EEXIST) return false;
      }
    }
    if (staged.temporary_name[0] == '\0') return false;
  }
  if (::renameat(staged.directory, staged.temporary_name, staged.directory, staged.name) != 0) return false;
  staged.temporary_name[0] = '\0';
  return true;
}

}  // namespace

int stage_file(int directory, const char* name) {
  TerminationSignalsHeld held;
  end_staging();
  if (name == nullptr || std::strlen(name) >= sizeof staged.name) {
    errno = ENAMETOOLONG;
    return -1;
  }
  staged.directory = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
  if (staged.directory < 0) return -1;
  std::strcpy(staged.name, name);
  staged.descriptor = create_unnamed_file(staged.directory);
  if (staged.descriptor < 0) staged.descriptor = create_named_file(staged.directory);
  if (staged.descriptor < 0) {
    const int error = errno;
    end_staging();
    errno = error;
    return -1;
  }
  struct stat old_file;
  if (::fstatat(staged.directory, name, &old_file, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old_file.st_mode)) {
    ::fchmod(staged.descriptor, old_file.st_mode & PERMISSION_BITS);
    carry_listing_place(staged.directory, name, staged.descriptor);
  }
  return staged.descriptor;
}

int staged_file_descriptor() { return staged.descriptor; }

bool commit_staged_file() {
  TerminationSignalsHeld held;
  if (staged.descriptor < 0) return false;
  const bool placed = place_staged_file();
  const int error = errno;
  end_staging();
  errno = error;
  return placed;
}

void discard_staged_file() {
  TerminationSignalsHeld held;
  end_staging();
}

void allow_unnamed_staged_files(bool allowed) { unnamed_files_allowed = allowed; }

void remove_staged_file_in_signal_handler() {
  if (staged.temporary_name[0] != '\0') ::unlinkat(staged.directory, staged.temporary_name, 0);
}

}  // namespace pinstall
