#include "pellarc/folded_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/directory_scan.h"
#include "platform/host_names.h"

namespace pellarc {
namespace {

// The hash of the name folded as the installer folds names, so that
// pellarc and pinstall take the same names for one.
std::uint64_t folded_hash(std::string_view name) {
  const std::string original(name);
  std::string folded(original);
  for (std::size_t at = 0; at < folded.size(); ++at) folded[at] = pinstall::host_upper_case(original.c_str(), at);
  return std::hash<std::string>()(folded);
}

// Reads the directory for the first name equal to `name` ignoring case.
std::optional<std::string> find_folded(int directory, const std::string& name) {
  const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return std::nullopt;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(stream))
    if (pinstall::equal_host_names_ignoring_case(entry->d_name, name.c_str())) {
      found = entry->d_name;
      break;
    }
  ::closedir(stream);
  return found;
}

}  // namespace

// The directory's names, read the first time; nullptr when it cannot be
// read (names are then used as given).
FoldedNames::Names* FoldedNames::names_of(int directory) {
  struct stat status {};
  if (::fstat(directory, &status) != 0) return nullptr;
  const auto key = std::make_pair(status.st_dev, status.st_ino);
  if (const auto known = directories_.find(key); known != directories_.end()) return &known->second;
  const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return nullptr;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return nullptr;
  }
  Names& names = directories_[key];
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.insert(folded_hash(name));
  }
  ::closedir(stream);
  return &names;
}

std::string FoldedNames::spelling(int directory, const std::string& name) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const Names* names = names_of(directory);
  if (names == nullptr || !names->contains(folded_hash(name))) return name;
  // The hash may be another name's, or the name gone since: ask the directory.
  return find_folded(directory, name).value_or(name);
}

void FoldedNames::note_created(int directory, const std::string& name) {
  if (Names* names = names_of(directory)) names->insert(folded_hash(name));
}

}  // namespace pellarc
