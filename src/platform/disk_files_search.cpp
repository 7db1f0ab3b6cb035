// The file search: ordinary files of one directory whose names match the
// last component of a pattern, in directory order.
//
// Only regular files are listed: directories, symbolic links and other
// special files are not ordinary files, and a name with a leading dot is a
// hidden file on a host. One search runs at a time.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/directory_scan.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"

namespace pinstall {

namespace {

DirectoryScan search_scan;
char search_pattern[sizeof FindResult::name];

bool is_separator(char c) { return c == '\\' || c == '/'; }

// DOS wildcards, letter case ignored: '?' is any one character, '*' any
// run of characters, and "*.*" every name (with or without a dot).
bool matches_pattern(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* star = nullptr;  // the last '*' met, to retry from
  const char* retry = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      retry = name;
    } else if (*pattern == '?' || (*pattern != '\0' && fold_ascii_case(*pattern) == fold_ascii_case(*name))) {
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

bool is_listed(const char* name) {
  if (name[0] == '.' || !matches_pattern(search_pattern, name)) return false;
  struct stat info;
  return ::fstatat(search_scan.descriptor, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISREG(info.st_mode);
}

int next_match(FindResult& result) {
  while (const char* name = next_directory_name(search_scan)) {
    std::size_t length = std::strlen(name);
    if (length < sizeof result.name && is_listed(name)) {
      std::memcpy(result.name, name, length + 1);
      return 0;
    }
  }
  close_directory_scan(search_scan);
  return -1;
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
  char directory[HOST_PATH_SIZE];
  char host_directory[HOST_PATH_SIZE];
  if (pattern == nullptr || !split_pattern(pattern, directory, sizeof directory) ||
      !resolve_path(directory, host_directory, sizeof host_directory) ||
      !open_directory_scan(search_scan, host_directory))
    return -1;
  return next_match(result);
}

int find_next(FindResult& result) { return next_match(result); }

}  // namespace pinstall
