// The name index: two open-addressing tables with linear probing, one of
// directories (device and inode, exact), one of names. A name slot holds
// a fingerprint of (directory, folded name) and the spellings seen; two
// keys with one fingerprint share a slot, which can only make an answer
// less plain (more spellings) or name a form that the host then does not
// confirm, never hide a name that exists.
#include "platform/name_index.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "platform/directory_scan.h"
#include "platform/drive_map.h"
#include "platform/host_names.h"

namespace pinstall {

namespace {

constexpr std::size_t NAME_SLOTS = std::size_t{1} << 17;  // 512 KiB of 32-bit slots
constexpr std::size_t NAME_CAPACITY = NAME_SLOTS / 4 * 3;  // fuller, and probe runs grow long
constexpr std::size_t DIRECTORY_SLOTS = 1024;
constexpr std::size_t DIRECTORY_CAPACITY = DIRECTORY_SLOTS / 4 * 3;

// A name slot: the spellings in the low three bits, the fingerprint above
// them. An empty slot is 0; a used one has at least one spelling bit.
constexpr std::uint32_t UPPER_FORM = 1;
constexpr std::uint32_t LOWER_FORM = 2;
constexpr std::uint32_t OTHER_FORM = 4;
constexpr std::uint32_t SPELLING_BITS = 7;

std::uint32_t name_slots[NAME_SLOTS];
std::size_t names_held = 0;
std::size_t name_capacity = NAME_CAPACITY;

enum class DirectoryState : std::uint8_t {
  unused,
  indexed,
  read_each_time,  // its names do not fit, or it could not be read whole
};

struct Directory {
  std::uint64_t device;
  std::uint64_t inode;
  DirectoryState state;
};

Directory directories[DIRECTORY_SLOTS];
std::size_t directories_held = 0;

DirectoryScan index_scan;

// The final mixing steps of a 64-bit hash (MurmurHash3's), so that the
// low bits (the slot) and the high bits (the fingerprint) both depend on
// every input bit.
std::uint64_t mix(std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  value *= 0xc4ceb9fe1a85ec53ULL;
  return value ^ (value >> 33);
}

// FNV-1a over the directory's slot number and the upper-case name.
std::uint64_t name_hash(std::size_t directory, const char* name) {
  constexpr std::uint64_t PRIME = 0x100000001b3ULL;
  std::uint64_t hash = (0xcbf29ce484222325ULL ^ directory) * PRIME;
  for (std::size_t at = 0; name[at] != '\0'; ++at)
    hash = (hash ^ static_cast<unsigned char>(host_upper_case(name, at))) * PRIME;
  return mix(hash);
}

std::uint32_t fingerprint(std::uint64_t hash) { return static_cast<std::uint32_t>(hash >> 32) & ~SPELLING_BITS; }

// The slot that holds the hash's fingerprint, or the empty slot where it
// goes. There is always an empty slot: the capacity is below the size.
std::size_t name_slot(std::uint64_t hash) {
  const std::uint32_t wanted = fingerprint(hash);
  for (std::size_t at = hash & (NAME_SLOTS - 1);; at = (at + 1) & (NAME_SLOTS - 1)) {
    if (name_slots[at] == 0 || (name_slots[at] & ~SPELLING_BITS) == wanted) return at;
  }
}

std::uint32_t spelling_of(const char* name) {
  const LetterCases cases = letter_cases_of(name);
  if (!cases.lower) return UPPER_FORM;  // a name without letters counts as upper-case
  return cases.upper ? OTHER_FORM : LOWER_FORM;
}

// False when the index is full.
bool add_name(std::size_t directory, const char* name) {
  const std::uint64_t hash = name_hash(directory, name);
  const std::size_t at = name_slot(hash);
  if (name_slots[at] == 0) {
    if (names_held >= name_capacity) return false;
    ++names_held;
    name_slots[at] = fingerprint(hash);
  }
  name_slots[at] |= spelling_of(name);
  return true;
}

void clear_index() {
  // Untouched tables stay untouched: their pages need not become resident.
  if (names_held > 0) std::memset(name_slots, 0, sizeof name_slots);
  if (directories_held > 0) std::memset(directories, 0, sizeof directories);
  names_held = 0;
  directories_held = 0;
}

// The slot of the directory, or the unused slot where it goes.
std::size_t directory_slot(const struct stat& info) {
  const auto device = static_cast<std::uint64_t>(info.st_dev);
  const auto inode = static_cast<std::uint64_t>(info.st_ino);
  for (std::size_t at = mix(device * 31 + inode) & (DIRECTORY_SLOTS - 1);; at = (at + 1) & (DIRECTORY_SLOTS - 1)) {
    const Directory& directory = directories[at];
    if (directory.state == DirectoryState::unused || (directory.device == device && directory.inode == inode))
      return at;
  }
}

std::size_t add_directory(const struct stat& info, DirectoryState state) {
  if (directories_held >= DIRECTORY_CAPACITY) clear_index();
  const std::size_t at = directory_slot(info);
  directories[at] = Directory{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino), state};
  ++directories_held;
  return at;
}

enum class Reading { whole, full, failed };

Reading read_names(std::size_t directory, const char* host_directory) {
  if (!open_directory_scan(index_scan, host_directory)) return Reading::failed;
  Reading result = Reading::whole;
  while (const char* name = next_directory_name(index_scan)) {
    if (!add_name(directory, name)) {
      result = Reading::full;
      break;
    }
  }
  if (index_scan.failed) result = Reading::failed;
  close_directory_scan(index_scan);
  return result;
}

// Reads a directory into the index. When it fills the index, the other
// directories' names make way for it; when it does not fit alone, or
// cannot be read whole, it is marked to be read for every lookup (its
// names already added do no harm: only an indexed directory's are asked).
std::size_t index_directory(const struct stat& info, const char* host_directory) {
  std::size_t directory = add_directory(info, DirectoryState::indexed);
  Reading reading = read_names(directory, host_directory);
  if (reading == Reading::full && directories_held > 1) {
    clear_index();
    directory = add_directory(info, DirectoryState::indexed);
    reading = read_names(directory, host_directory);
  }
  if (reading == Reading::full) {
    clear_index();
    directory = add_directory(info, DirectoryState::read_each_time);
  }
  if (reading == Reading::failed) directories[directory].state = DirectoryState::read_each_time;
  return directory;
}

}  // namespace

IndexedSpelling indexed_spelling(const char* host_directory, const char* name) {
  struct stat info;
  if (::stat(host_directory, &info) != 0 || !S_ISDIR(info.st_mode)) return IndexedSpelling::unknown;
  std::size_t directory = directory_slot(info);
  if (directories[directory].state == DirectoryState::unused) directory = index_directory(info, host_directory);
  if (directories[directory].state != DirectoryState::indexed) return IndexedSpelling::unknown;

  const std::uint32_t slot = name_slots[name_slot(name_hash(directory, name))];
  switch (slot & SPELLING_BITS) {
    case 0:
      return IndexedSpelling::absent;
    case UPPER_FORM:
      return IndexedSpelling::upper_case;
    case LOWER_FORM:
      return IndexedSpelling::lower_case;
    default:
      return IndexedSpelling::unknown;
  }
}

void note_created_name(const char* host_path) {
  if (host_path == nullptr || directories_held == 0) return;
  const char* last_slash = std::strrchr(host_path, '/');
  const char* name = last_slash != nullptr ? last_slash + 1 : host_path;
  if (name[0] == '\0') return;

  char host_directory[HOST_PATH_SIZE] = ".";
  if (last_slash != nullptr) {
    const std::size_t length = last_slash == host_path ? 1 : static_cast<std::size_t>(last_slash - host_path);
    if (length >= sizeof host_directory) return;
    std::memcpy(host_directory, host_path, length);
    host_directory[length] = '\0';
  }
  struct stat info;
  if (::stat(host_directory, &info) != 0) return;
  const std::size_t directory = directory_slot(info);
  if (directories[directory].state != DirectoryState::indexed) return;
  if (!add_name(directory, name)) clear_index();
}

void reset_name_index() {
  clear_index();
  name_capacity = NAME_CAPACITY;
}

void limit_name_index(std::size_t names) { name_capacity = names < NAME_CAPACITY ? names : NAME_CAPACITY; }

}  // namespace pinstall
