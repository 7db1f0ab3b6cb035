// Names in the directories being extracted into, matched as DOS and DOSBox
// match them: without regard to letter case (ASCII's and code page 437's
// letter pairs, as the installer folds them). An entry README.TXT meets an
// existing readme.txt, and a subdirectory DATA an existing data, so that a
// tree never holds two files with one DOS name. Each directory is read
// once, the first time a name is looked up in it, into a set of the hashes
// of its folded names; names created later are added. A name whose hash
// is not there is new without another read, so extracting many files into
// one directory neither reads it for every file nor keeps every name (8
// bytes a name, not the name); only a name whose hash is there is looked
// for in the directory. Directories are known by device and inode.
#pragma once

#include <sys/types.h>

#include <cstdint>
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
  using Names = std::unordered_set<std::uint64_t>;  // hashes of folded names

  Names* names_of(int directory);

  std::map<std::pair<dev_t, ino_t>, Names> directories_;
};

}  // namespace pellarc
