// How `pellarc test` tells what it found, archive by archive, as it goes:
// as text lines on standard output ("GAME.PLC: OK, 12 entries", one line
// per entry with -v) or as JSON Lines, one object per archive written as
// its entries are tested, so that nothing grows with the number of
// archives or entries. Problems and warnings go to standard error besides,
// from the verb itself.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "pellarc/archive_source.h"
#include "pellarc/entry_data.h"

namespace pellarc {

struct ArchiveOutcome {
  std::string archive;
  std::size_t entry_count = 0;  // from the ArchiveHeader
  std::size_t tested = 0;
  std::size_t failed = 0;
  int volumes_read = 0;
  std::vector<std::string> warnings;
  // Records skipped, volumes missing, entries not found: the first
  // DAMAGE_LISTED, and how many more, so that a ruin costs no more memory
  // than a sound archive.
  static constexpr std::size_t DAMAGE_LISTED = 100;
  std::vector<std::string> damage;
  std::size_t damage_not_listed = 0;
  void add_damage(const std::string& message) {
    if (damage.size() < DAMAGE_LISTED)
      damage.push_back(message);
    else
      ++damage_not_listed;
  }
  std::string error;  // why it could not be read to its end; empty when it was
  bool opened = false;  // its header records were read
  // A later volume of an archive also named: tested with it, no failure.
  std::string volume_of;

  // Failed: an entry failed, it could not be read, or (with --strict) it
  // has warnings.
  bool failed_test(bool strict) const { return failed > 0 || !error.empty() || !damage.empty() || (strict && !warnings.empty()); }
};

class TestReport {
 public:
  virtual ~TestReport() = default;
  // The header records are read.
  virtual void opened(const std::string& archive, const ArchiveReader& reader) = 0;
  virtual void entry(const std::string& archive, const EntryRecords& records, const EntryCheck& check) = 0;
  virtual void finished(const ArchiveOutcome& outcome) = 0;
  // After the last archive.
  virtual void summary(std::size_t archives, std::size_t failed_archives, std::size_t entries) = 0;
};

// `summary_line`: end with a line counting the archives (on a terminal).
std::unique_ptr<TestReport> text_report(bool verbose, bool quiet, bool strict, bool summary_line);
std::unique_ptr<TestReport> json_report(bool strict);

}  // namespace pellarc
