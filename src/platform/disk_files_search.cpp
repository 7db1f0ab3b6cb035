// The file search: ordinary files of one directory whose names match the
// last component of a pattern, in the order they were created.
//
// A DOS directory lists files in the order they were made, so an earlier
// installation's own files come first; a host lists them in an order of
// its own (ext4 by a hash of the name). Files are therefore handed out by
// birth time, then inode number, then name (which separates hard links of
// one file). A file system that keeps no birth time leaves the inode
// number to decide. A file the installer wrote again stands where the file
// it replaced stood (listing_place.h), as a DOS file written again keeps
// its slot.
//
// Only regular files are listed: directories, symbolic links and other
// special files are not ordinary files, and a name with a leading dot is a
// hidden file on a host. Names are handed out, and matched against the
// pattern, in code page 437 (host_names.h). One search runs at a time.
//
// Memory stays fixed whatever the directory holds: each reading of the
// directory keeps the FIND_BATCH earliest files born after the last one
// handed out, and the directory is read again when they are used up. The
// installer looks at five names, so its search reads the directory once.
//
// On an image drive the search walks the FAT directory of the inserted
// image, whose order is the order the files were made, and lists what
// DOS lists for a search without attributes: files that are neither
// directories nor hidden or system files.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "platform/cp437.h"
#include "platform/directory_scan.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "platform/host_names.h"
#include "platform/image_drives.h"
#include "platform/disk_files_images.h"
#include "platform/listing_place.h"

namespace pinstall {

namespace {

constexpr std::size_t FIND_BATCH = 16;
constexpr std::size_t NAME_SIZE = sizeof FindResult::name;

struct Candidate {
  std::int64_t birth_seconds;
  std::uint32_t birth_nanoseconds;
  std::uint64_t inode;
  char name[NAME_SIZE];  // the host's name
};

DirectoryScan search_scan;
char search_pattern[NAME_SIZE];
Candidate batch[FIND_BATCH];  // in creation order
std::size_t batch_count = 0;
std::size_t batch_next = 0;       // the next candidate to hand out
bool batch_left_out = false;      // the reading found more than the batch holds
Candidate last_handed_out;
bool handed_out_any = false;

// The search on an image drive, and the diskette it began on.
constexpr std::uint8_t NOT_LISTED_ATTRIBUTES = 0x02 | 0x04 | 0x10;  // hidden, system, directory
bool searching_image = false;
char image_letter = '\0';
std::uint32_t image_generation = 0;
media::DirectoryCursor image_cursor;

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool equal_dos_letters(char a, char b) {
  return dos_upper_case(static_cast<std::uint8_t>(a)) == dos_upper_case(static_cast<std::uint8_t>(b));
}

// DOS wildcards, letter case ignored as DOS does: '?' is any one
// character, '*' any run of characters, and "*.*" every name (with or
// without a dot).
bool matches_pattern(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;  // the last '*' met, to retry from
  const char* retry = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      retry = name;
    } else if (*pattern == '?' || (*pattern != '\0' && equal_dos_letters(*pattern, *name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++retry;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

bool born_earlier(const Candidate& a, const Candidate& b) {
  if (a.birth_seconds != b.birth_seconds) return a.birth_seconds < b.birth_seconds;
  if (a.birth_nanoseconds != b.birth_nanoseconds) return a.birth_nanoseconds < b.birth_nanoseconds;
  if (a.inode != b.inode) return a.inode < b.inode;
  return std::strcmp(a.name, b.name) < 0;
}

// Fills `candidate` when `name` is a listed file: a regular file, not
// hidden, matching the pattern.
bool describe_listed(const char* name, Candidate& candidate) {
  const std::size_t length = std::strlen(name);
  char dos_name[NAME_SIZE];
  if (name[0] == '.' || length >= NAME_SIZE) return false;
  host_text_to_dos(name, dos_name, sizeof dos_name, DOS_STAND_IN);
  if (!matches_pattern(search_pattern, dos_name)) return false;
  struct statx info;
  if (::statx(search_scan.descriptor, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 ||
      !S_ISREG(info.stx_mode))
    return false;
  const bool has_birth = (info.stx_mask & STATX_BTIME) != 0;
  candidate.birth_seconds = has_birth ? info.stx_btime.tv_sec : 0;
  candidate.birth_nanoseconds = has_birth ? info.stx_btime.tv_nsec : 0;
  // A file that replaced another stands where that one stood.
  ListingPlace carried;
  if (carried_listing_place(search_scan.descriptor, name, carried)) {
    candidate.birth_seconds = carried.seconds;
    candidate.birth_nanoseconds = carried.nanoseconds;
  }
  candidate.inode = info.stx_ino;
  std::memcpy(candidate.name, name, length + 1);
  return true;
}

// Puts the candidate in its place in the batch; the latest-born one drops
// out of a full batch.
void keep_in_batch(const Candidate& candidate) {
  std::size_t at = batch_count;
  while (at > 0 && born_earlier(candidate, batch[at - 1])) --at;
  if (at == FIND_BATCH) {
    batch_left_out = true;
    return;
  }
  if (batch_count == FIND_BATCH) {
    batch_left_out = true;
    --batch_count;
  }
  std::memmove(&batch[at + 1], &batch[at], (batch_count - at) * sizeof(Candidate));
  batch[at] = candidate;
  ++batch_count;
}

// Reads the directory for the next batch: the earliest files born after
// the last one handed out.
void read_batch() {
  batch_count = 0;
  batch_next = 0;
  batch_left_out = false;
  if (!rewind_directory_scan(search_scan)) return;
  Candidate candidate;
  while (const char* name = next_directory_name(search_scan)) {
    if (!describe_listed(name, candidate)) continue;
    if (handed_out_any && !born_earlier(last_handed_out, candidate)) continue;  // handed out already
    keep_in_batch(candidate);
  }
}

// The next listed file of the image directory; the search ends when the
// diskette was changed meanwhile.
int next_image_match(FindResult& result) {
  media::FatVolume* volume = inserted_volume(image_letter);
  media::FatEntry entry{};
  while (volume != nullptr && image_drive_generation(image_letter) == image_generation &&
         volume->next_entry(image_cursor, entry)) {
    if ((entry.attributes & NOT_LISTED_ATTRIBUTES) != 0 || !matches_pattern(search_pattern, entry.name)) continue;
    std::memcpy(result.name, entry.name, sizeof entry.name);
    result.name[sizeof entry.name - 1] = '\0';
    result.has_dos_spelling = true;
    return 0;
  }
  searching_image = false;
  return -1;
}

bool start_image_search(const char* directory) {
  char image_path[HOST_PATH_SIZE];
  if (!resolve_image_path(directory, image_path, sizeof image_path)) return false;
  media::FatVolume* volume = inserted_volume(directory[0]);
  if (volume == nullptr || !volume->open_directory(image_path, image_cursor)) return false;
  image_letter = directory[0];
  image_generation = image_drive_generation(image_letter);
  searching_image = true;
  return true;
}

int next_match(FindResult& result) {
  if (searching_image) return next_image_match(result);
  if (search_scan.descriptor < 0) return -1;
  if (batch_next == batch_count && batch_left_out) read_batch();
  if (batch_next == batch_count) {
    close_directory_scan(search_scan);
    return -1;
  }
  last_handed_out = batch[batch_next++];
  handed_out_any = true;
  result.has_dos_spelling = host_text_to_dos(last_handed_out.name, result.name, sizeof result.name, DOS_STAND_IN);
  return 0;
}

// Splits `pattern` into its directory (written to `directory`) and its last
// component (into search_pattern). "C:*.*" searches C's current directory,
// a host pattern without a separator the process's.
bool split_pattern(const char* pattern, char* directory, std::size_t directory_size) {
  std::size_t prefix = is_dos_path(pattern) ? 2 : 0;
  const char* last = nullptr;
  for (const char* p = pattern + prefix; *p != '\0'; ++p) {
    if (is_separator(*p)) last = p;
  }
  const char* component = last != nullptr ? last + 1 : pattern + prefix;
  std::size_t directory_length = static_cast<std::size_t>(component - pattern);
  // Keep the separator only where it names a root ("C:\", "/").
  if (last != nullptr && last > pattern + prefix) directory_length = static_cast<std::size_t>(last - pattern);
  if (std::strlen(component) >= sizeof search_pattern || directory_length + 2 > directory_size) return false;
  std::strcpy(search_pattern, component);
  if (directory_length == 0) {
    std::strcpy(directory, ".");
  } else {
    std::memcpy(directory, pattern, directory_length);
    directory[directory_length] = '\0';
  }
  return search_pattern[0] != '\0';
}

}  // namespace

int find_first(const char* pattern, FindResult& result) {
  close_directory_scan(search_scan);
  searching_image = false;
  handed_out_any = false;
  batch_count = 0;
  batch_next = 0;
  batch_left_out = true;  // nothing read yet
  char directory[HOST_PATH_SIZE];
  char host_directory[HOST_PATH_SIZE];
  if (pattern == nullptr || !split_pattern(pattern, directory, sizeof directory)) return -1;
  if (is_on_image_drive(directory)) return start_image_search(directory) ? next_image_match(result) : -1;
  if (!resolve_path(directory, host_directory, sizeof host_directory) ||
      !open_directory_scan(search_scan, host_directory))
    return -1;
  return next_match(result);
}

int find_next(FindResult& result) { return next_match(result); }

}  // namespace pinstall
