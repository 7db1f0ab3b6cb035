// Names in the directories being extracted into, matched as DOS and DOSBox
// match them: without regard to letter case. An entry README.TXT meets an
// existing readme.txt, and a subdirectory DATA an existing data, so that a
// tree never holds two files with one DOS name. Each directory is read
// once, the first time a name is looked up in it, and names created later
// are noted, so extracting many files into one directory does not read it
// again for every file. Directories are known by device and inode.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <unordered_set>
#include <utility>

namespace pellarc {

class FoldedNames {
 public:
  // The name under which `directory` holds `name` ignoring case: `name`
  // itself when that exists or nothing matches, else the first match.
  std::string spelling(int directory, const std::string& name);
  // `name` now exists in `directory`.
  void note_created(int directory, const std::string& name);

 private:
  struct FoldedHash {
    std::size_t operator()(const std::string& name) const;
  };
  struct FoldedEqual {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  using Names = std::unordered_set<std::string, FoldedHash, FoldedEqual>;

  Names* names_of(int directory);

  std::map<std::pair<dev_t, ino_t>, Names> directories_;
};

}  // namespace pellarc
