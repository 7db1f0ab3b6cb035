// The drive map: 26 static drive slots, the current drive, and the turning
// of DOS paths into host paths (or, on image drives, into paths inside the
// inserted image). Also the current drive and directory operations of the
// disk services, which live on this state.
#include "platform/drive_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/directory_scan.h"
#include "platform/disk_files.h"
#include "platform/host_names.h"
#include "platform/image_drives.h"
#include "platform/image_source.h"
#include "platform/name_index.h"
#include "platform/write_confinement.h"

namespace pinstall {

static_assert(HOST_PATH_SIZE >= PATH_MAX, "a host path must fit");

namespace {

constexpr int DRIVE_COUNT = 26;
constexpr int START_DRIVE = 3;  // C

struct Drive {
  bool mapped = false;
  bool images = false;                // a set of diskette images (image_drives.h), no root
  char root[HOST_PATH_SIZE] = {};     // absolute host directory
  // Relative to the root, "" for the root: the host's spelling, or on an
  // image drive the DOS spelling inside the image.
  char current[HOST_PATH_SIZE] = {};
};

Drive drives[DRIVE_COUNT];
int current_drive_number = START_DRIVE;
DirectoryScan name_scan;  // used within one resolve_path call only
char given_spelling[HOST_PATH_SIZE];  // a component's spelling while another form is tried

int drive_index(char letter) {
  char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return (upper >= 'A' && upper <= 'Z') ? upper - 'A' : -1;
}

Drive* mapped_drive(char letter) {
  int index = drive_index(letter);
  return (index >= 0 && drives[index].mapped) ? &drives[index] : nullptr;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The part of the root that starts every resolved path: the root "/" adds
// nothing, since each component brings its own '/'.
std::size_t root_prefix_length(const Drive& drive) {
  std::size_t length = std::strlen(drive.root);
  return (length > 0 && drive.root[length - 1] == '/') ? length - 1 : length;
}

bool copy_bounded(const char* text, char* target, std::size_t size) {
  std::size_t length = std::strlen(text);
  if (length >= size) return false;
  std::memcpy(target, text, length + 1);
  return true;
}

// A host path under construction in the caller's buffer; ".." never takes
// it below `floor`, the drive's root.
struct PathBuilder {
  char* text;
  std::size_t size;
  std::size_t length;
  std::size_t floor;
};

void pop_component(PathBuilder& path) {
  while (path.length > path.floor && path.text[path.length - 1] != '/') --path.length;
  if (path.length > path.floor) --path.length;
  path.text[path.length] = '\0';
}

// The first name in directory order that equals the component ignoring
// case takes its place; none leaves the component as it is.
void use_first_match_in_directory(PathBuilder& path, std::size_t start) {
  const char* component = path.text + start + 1;
  path.text[start] = '\0';
  if (open_directory_scan(name_scan, start == 0 ? "/" : path.text)) {
    while (const char* name = next_directory_name(name_scan)) {
      // Case folding keeps lengths (host_names.h), so the host name fits in place.
      if (equal_host_names_ignoring_case(name, component)) {
        std::memcpy(path.text + start + 1, name, std::strlen(name));
        break;
      }
    }
    close_directory_scan(name_scan);
  }
  path.text[start] = '/';
}

// Puts the component in the one form the name index says exists, if the
// host confirms it. Otherwise (the name went away, or another key shared
// its index slot) the component is left as given and false returned.
bool use_indexed_form(PathBuilder& path, std::size_t start, bool upper_case) {
  char* component = path.text + start + 1;
  const std::size_t length = path.length - start - 1;
  std::memcpy(given_spelling, component, length);
  // In place: a changed byte never becomes the lead byte that the case of
  // the byte after it depends on.
  for (std::size_t i = 0; i < length; ++i) {
    component[i] = upper_case ? host_upper_case(component, i) : host_lower_case(component, i);
  }
  struct stat info;
  if (::lstat(path.text, &info) == 0) return true;
  std::memcpy(component, given_spelling, length);
  return false;
}

// Gives the component just appended at `start` the host's spelling when it
// exists there in another letter case. An exact match wins; otherwise the
// first match in directory order. A missing component keeps its spelling.
// The name index spares reading the directory when it knows that no such
// name exists, or that only one plain form of it does.
void match_existing_spelling(PathBuilder& path, std::size_t start) {
  struct stat info;
  if (::lstat(path.text, &info) == 0) return;
  path.text[start] = '\0';
  const IndexedSpelling spelling = indexed_spelling(start == 0 ? "/" : path.text, path.text + start + 1);
  path.text[start] = '/';
  if (spelling == IndexedSpelling::absent) return;
  if (spelling == IndexedSpelling::upper_case && use_indexed_form(path, start, true)) return;
  if (spelling == IndexedSpelling::lower_case && use_indexed_form(path, start, false)) return;
  use_first_match_in_directory(path, start);
}

// Appends the components of `text`, a DOS path in code page 437 or
// (`host_text`) one already in the host's spelling.
bool append_components(PathBuilder& path, const char* text, bool host_text) {
  while (*text != '\0') {
    while (is_separator(*text)) ++text;
    const char* end = text;
    while (*end != '\0' && !is_separator(*end)) ++end;
    std::size_t length = static_cast<std::size_t>(end - text);
    if (length == 2 && text[0] == '.' && text[1] == '.') {
      pop_component(path);
    } else if (length > 0 && !(length == 1 && text[0] == '.')) {
      const std::size_t start = path.length;
      if (start + 1 + length >= path.size) return false;
      char* component = path.text + start + 1;
      std::size_t written = length;
      if (host_text) {
        std::memcpy(component, text, length);
        component[length] = '\0';
      } else if (!dos_name_to_host({text, length}, component, path.size - start - 1, written)) {
        path.text[start] = '\0';
        return false;
      }
      path.text[start] = '/';
      path.length = start + 1 + written;
      match_existing_spelling(path, start);
    }
    text = end;
  }
  return true;
}

bool is_directory(const char* host_path) {
  struct stat info;
  return ::stat(host_path, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void reset_drive_map() {
  lift_write_confinement();
  reset_name_index();
  unload_image_drives();
  for (Drive& drive : drives) {
    drive.mapped = false;
    drive.images = false;
    drive.root[0] = '\0';
    drive.current[0] = '\0';
  }
  Drive& c = drives['C' - 'A'];
  c.mapped = ::getcwd(c.root, sizeof c.root) != nullptr;
  current_drive_number = START_DRIVE;
}

bool map_drive(char letter, const char* host_directory) {
  int index = drive_index(letter);
  if (index < 0 || host_directory == nullptr) return false;
  // Absolute, so that a later change of the process's directory does not
  // move the drive.
  char absolute[PATH_MAX];
  if (::realpath(host_directory, absolute) == nullptr || !is_directory(absolute)) return false;
  Drive& drive = drives[index];
  if (!copy_bounded(absolute, drive.root, sizeof drive.root)) return false;
  if (drive.images) unload_image_drive(letter);
  drive.images = false;
  drive.current[0] = '\0';
  drive.mapped = true;
  return true;
}

bool map_image_drive(char letter, const std::vector<std::string>& host_image_paths) {
  const int index = drive_index(letter);
  if (index < 0 || host_image_paths.empty()) return false;
  // Absolute, as a directory drive's root is.
  std::vector<std::string> absolute_paths;
  for (const std::string& path : host_image_paths) {
    char absolute[PATH_MAX];
    if (::realpath(path.c_str(), absolute) == nullptr || !is_image_file(absolute)) return false;
    absolute_paths.emplace_back(absolute);
  }
  load_image_drive(letter, std::move(absolute_paths));
  Drive& drive = drives[index];
  drive.mapped = true;
  drive.images = true;
  drive.root[0] = '\0';
  drive.current[0] = '\0';
  return true;
}

void unmap_drive(char letter) {
  const int index = drive_index(letter);
  if (index < 0) return;
  if (drives[index].images) unload_image_drive(letter);
  drives[index] = Drive{};
}

bool drive_exists(char letter) { return mapped_drive(letter) != nullptr; }

bool is_image_drive(char letter) {
  const Drive* drive = mapped_drive(letter);
  return drive != nullptr && drive->images;
}

const char* drive_host_directory(char letter) {
  const Drive* drive = mapped_drive(letter);
  return drive != nullptr && !drive->images ? drive->root : nullptr;
}

bool is_dos_path(const char* path) {
  return path != nullptr && drive_index(path[0]) >= 0 && path[1] == ':';
}

bool resolve_path(const char* path, char* host_path, std::size_t host_path_size) {
  if (path == nullptr || host_path == nullptr || host_path_size == 0) return false;
  if (!is_dos_path(path)) return copy_bounded(path, host_path, host_path_size);
  const Drive* drive = mapped_drive(path[0]);
  if (drive == nullptr || drive->images) return false;

  std::size_t root_length = root_prefix_length(*drive);
  if (root_length >= host_path_size) return false;
  std::memcpy(host_path, drive->root, root_length);
  host_path[root_length] = '\0';
  PathBuilder builder{host_path, host_path_size, root_length, root_length};

  const char* rest = path + 2;
  if (!is_separator(*rest) && !append_components(builder, drive->current, true)) return false;
  if (!append_components(builder, rest, false)) return false;
  if (builder.length == 0) {  // the root "/" itself
    if (host_path_size < 2) return false;
    std::memcpy(host_path, "/", 2);
  }
  return true;
}

bool resolve_path_to_read(const char* path, char* host_path, std::size_t host_path_size) {
  if (!resolve_path(path, host_path, host_path_size)) return false;
  struct stat info;
  if (is_dos_path(path) || ::lstat(host_path, &info) == 0) return true;
  std::size_t length = std::strlen(host_path);
  if (std::strchr(host_path, '/') == nullptr) {  // a name in the process's directory
    if (length + 2 >= host_path_size) return true;
    std::memmove(host_path + 2, host_path, length + 1);
    std::memcpy(host_path, "./", 2);
    length += 2;
  }
  const std::size_t start = static_cast<std::size_t>(std::strrchr(host_path, '/') - host_path);
  // Read afresh each time, not from the name index: such a file (a volume
  // the user is asked for) may come from another process.
  PathBuilder builder{host_path, host_path_size, length, 0};
  if (start + 1 < length) use_first_match_in_directory(builder, start);
  return true;
}

namespace {

// Appends the components of `text` to an image path of `length` bytes,
// '\' between them.
bool append_image_components(const char* text, char* image_path, std::size_t size, std::size_t& length) {
  while (*text != '\0') {
    while (is_separator(*text)) ++text;
    const char* end = text;
    while (*end != '\0' && !is_separator(*end)) ++end;
    const auto component_length = static_cast<std::size_t>(end - text);
    if (component_length == 2 && text[0] == '.' && text[1] == '.') {
      while (length > 0 && image_path[length - 1] != '\\') --length;
      if (length > 0) --length;
    } else if (component_length > 0 && !(component_length == 1 && text[0] == '.')) {
      const std::size_t separator = length > 0 ? 1 : 0;
      if (length + separator + component_length >= size) return false;
      if (separator != 0) image_path[length] = '\\';
      std::memcpy(image_path + length + separator, text, component_length);
      length += separator + component_length;
    }
    image_path[length] = '\0';
    text = end;
  }
  return true;
}

// The directory must be one on the inserted image; the drive keeps the
// path as resolved, in the spelling given.
int change_image_directory(const char* path) {
  char image_path[HOST_PATH_SIZE];
  if (!resolve_image_path(path, image_path, sizeof image_path)) return -1;
  media::FatVolume* volume = inserted_volume(path[0]);
  media::FatEntry entry{};
  if (volume == nullptr || (image_path[0] != '\0' && !(volume->find(image_path, entry) && entry.is_directory())))
    return -1;
  return set_drive_current_directory(path[0], image_path) ? 0 : -1;
}

}  // namespace

bool resolve_image_path(const char* path, char* image_path, std::size_t image_path_size) {
  if (!is_dos_path(path) || image_path == nullptr || image_path_size == 0) return false;
  const Drive* drive = mapped_drive(path[0]);
  if (drive == nullptr || !drive->images) return false;
  std::size_t length = 0;
  image_path[0] = '\0';
  const char* rest = path + 2;
  return (is_separator(*rest) || append_image_components(drive->current, image_path, image_path_size, length)) &&
         append_image_components(rest, image_path, image_path_size, length);
}

bool set_drive_current_directory(char letter, const char* dos_directory) {
  Drive* drive = mapped_drive(letter);
  if (drive == nullptr || dos_directory == nullptr) return false;
  while (is_separator(*dos_directory)) ++dos_directory;
  if (drive->images) return copy_bounded(dos_directory, drive->current, sizeof drive->current);
  std::size_t length = 0;
  return dos_name_to_host(dos_directory, drive->current, sizeof drive->current, length);
}

// A DOS path changes its drive's current directory; the process follows
// only when that drive is the current one, as DOS keeps one current
// directory per drive. A host path changes the process's directory alone.
int change_directory(const char* path) {
  if (path == nullptr) return -1;
  if (!is_dos_path(path)) return ::chdir(path) == 0 ? 0 : -1;
  if (is_image_drive(path[0])) return change_image_directory(path);
  char host_path[HOST_PATH_SIZE];
  if (!resolve_path(path, host_path, sizeof host_path) || !is_directory(host_path)) return -1;
  Drive* drive = mapped_drive(path[0]);
  if (drive_index(path[0]) + 1 == current_drive_number && ::chdir(host_path) != 0) return -1;
  // Kept in the host's spelling, as resolved.
  const char* relative = host_path + root_prefix_length(*drive);
  while (is_separator(*relative)) ++relative;
  return copy_bounded(relative, drive->current, sizeof drive->current) ? 0 : -1;
}

int select_drive(int drive_number) {
  if (drive_number >= 1 && drive_number <= DRIVE_COUNT && drives[drive_number - 1].images) {
    current_drive_number = drive_number;  // the process has no directory inside an image
  } else if (drive_number >= 1 && drive_number <= DRIVE_COUNT) {
    const char drive_path[] = {static_cast<char>('A' + drive_number - 1), ':', '\0'};
    char host_path[HOST_PATH_SIZE];
    if (resolve_path(drive_path, host_path, sizeof host_path) && ::chdir(host_path) == 0)
      current_drive_number = drive_number;
  }
  return current_drive_number == drive_number ? 0 : -1;
}

int current_drive() { return current_drive_number; }

}  // namespace pinstall
