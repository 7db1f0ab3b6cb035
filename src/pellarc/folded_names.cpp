#include "pellarc/folded_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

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

// Hands `visit` each name of the open directory, "." and ".." left out,
// until it returns false; false when the directory cannot be read.
template <typename Visit>
bool visit_names(int directory, Visit visit) {
  const int copy = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (copy < 0) return false;
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    ::close(copy);
    return false;
  }
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != ".." && !visit(entry->d_name)) break;
  }
  ::closedir(stream);
  return true;
}

// Reads the directory for the first name equal to `name` ignoring case.
std::optional<std::string> find_folded(int directory, const std::string& name) {
  std::optional<std::string> found;
  visit_names(directory, [&](const char* listed) {
    if (!pinstall::equal_host_names_ignoring_case(listed, name.c_str())) return true;
    found = listed;
    return false;
  });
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
  const auto added = directories_.try_emplace(key).first;
  Names& names = added->second;
  if (!visit_names(directory, [&](const char* name) {
        names.insert(folded_hash(name));
        return true;
      })) {
    directories_.erase(added);
    return nullptr;
  }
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
