#include "pellarc/folded_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string_view>

#include "platform/directory_scan.h"

namespace pellarc {

// The installer's own folding, so that pellarc and pinstall take the same
// names for one.
std::size_t FoldedNames::FoldedHash::operator()(const std::string& name) const {
  std::string folded(name);
  for (char& c : folded) c = pinstall::fold_ascii_case(c);
  return std::hash<std::string>()(folded);
}

bool FoldedNames::FoldedEqual::operator()(const std::string& a, const std::string& b) const {
  return pinstall::equal_ignoring_ascii_case(a.c_str(), b.c_str());
}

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
    if (name != "." && name != "..") names.emplace(name);  // the first of equal names stays
  }
  ::closedir(stream);
  return &names;
}

std::string FoldedNames::spelling(int directory, const std::string& name) {
  struct stat status {};
  if (::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return name;
  const Names* names = names_of(directory);
  if (names == nullptr) return name;
  const auto match = names->find(name);
  if (match == names->end()) return name;
  // Noted but gone since (removed by someone else): the name as given.
  if (::fstatat(directory, match->c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return name;
  return *match;
}

void FoldedNames::note_created(int directory, const std::string& name) {
  if (Names* names = names_of(directory)) names->insert(name);
}

}  // namespace pellarc
