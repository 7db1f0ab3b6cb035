// pellarc test: every entry of every archive named decoded and checked as
// the installer would check it, nothing written. Each bad entry is named
// with its problems; each archive gets its result (test_report.h), and
// warnings say what a sound writer would not have made: totals that
// disagree, entries or bytes behind the last entry. One archive at a time
// is open, so memory stays the same whatever their number. A later volume
// named beside its first (pellarc test *) is tested with it, not failed.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>
#include <vector>

#include "pellarc/archive_checks.h"
#include "pellarc/archive_source.h"
#include "pellarc/image_source.h"
#include "pellarc/diagnostics.h"
#include "pellarc/entry_data.h"
#include "pellarc/later_volume.h"
#include "pellarc/test_report.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace pellarc {
namespace {

void walk_entries(ArchiveReader& reader, TestReport& report, ArchiveOutcome& outcome, EntryTotals& totals) {
  while (reader.next_entry()) {
    const EntryRecords& entry = reader.entry();
    EntryCheck check = read_entry_data(reader, nullptr);
    if (const auto name_problem = entry_name_problem(entry))
      check.problems.insert(check.problems.begin(), *name_problem);
    for (const std::string& problem : check.problems)
      report_problem(reader.name() + ": " + entry_label(entry) + ": " + problem);
    if (!check.problems.empty()) ++outcome.failed;
    ++outcome.tested;
    totals.add(entry.header.unpacked_size);
    report.entry(outcome.archive, entry, check);
  }
}

// The files named, sorted: a later volume whose first volume is among
// them is tested with it. On the host by device and inode (16 bytes a
// file, less than its name takes), on images by DOS path on the set.
struct NamedFiles {
  std::vector<std::pair<dev_t, ino_t>> on_host;
  std::vector<std::string> on_images;
};

NamedFiles named_files(const std::vector<std::string>& archives, bool on_images) {
  NamedFiles named;
  for (const std::string& archive : archives) {
    if (on_images) {
      try {
        named.on_images.push_back(dos_path_on_images(archive));
      } catch (const ToolError&) {
        // Not a DOS name: its own test says so.
      }
      continue;
    }
    struct stat status {};
    if (::stat(archive.c_str(), &status) == 0) named.on_host.emplace_back(status.st_dev, status.st_ino);
  }
  std::sort(named.on_host.begin(), named.on_host.end());
  std::sort(named.on_images.begin(), named.on_images.end());
  return named;
}

bool is_named(const NamedFiles& named, const std::filesystem::path& file, bool on_images) {
  if (on_images) return std::binary_search(named.on_images.begin(), named.on_images.end(), file.string());
  struct stat status {};
  return ::stat(file.c_str(), &status) == 0 &&
         std::binary_search(named.on_host.begin(), named.on_host.end(), std::make_pair(status.st_dev, status.st_ino));
}

ArchiveOutcome test_archive(const std::string& archive, const std::vector<std::string>& images, const NamedFiles& named,
                            TestReport& report) {
  ArchiveOutcome outcome;
  outcome.archive = archive.empty() && !images.empty() ? images.front() : archive;
  try {
    ArchiveReader reader(archive_volume_files(archive, images));
    outcome.archive = reader.name();  // on images: where the archive was found
    reader.on_damage([&outcome](const std::string& message) {
      report_problem(message);
      outcome.add_damage(message);
    });
    outcome.opened = true;
    outcome.entry_count = reader.header().entry_count;
    report.opened(outcome.archive, reader);
    EntryTotals totals;
    try {
      walk_entries(reader, report, outcome, totals);
      outcome.failed += reader.lost_entries();
      if (report_missing_entries(reader)) outcome.add_damage("entries not found");
      // What a damaged archive holds is told by its damage already.
      if (outcome.damage.empty()) {
        add_totals_warnings(reader.product(), totals, outcome.warnings);
        add_trailing_warnings(reader.read_trailing(), reader.header().entry_count, outcome.warnings);
      }
    } catch (const ToolError& error) {
      outcome.error = error.what();
      report_problem(outcome.error);
      report_problem(count_of(outcome.failed, "entry", "entries") + " failed the test; " +
                     std::to_string(outcome.tested) + " of " + std::to_string(outcome.entry_count) +
                     " tested before the archive could not be read further");
    }
    outcome.volumes_read = reader.volume_number();
  } catch (const LaterVolumeError& error) {
    if (!error.first_volume.empty() && is_named(named, error.first_volume, !images.empty())) {
      outcome.volume_of = error.first_label;
    } else {
      outcome.error = error.what();
      report_problem(outcome.error);
    }
  } catch (const ToolError& error) {
    outcome.error = error.what();
    report_problem(outcome.error);
  }
  for (const std::string& warning : outcome.warnings) report_warning(outcome.archive + ": " + warning);
  report.finished(outcome);
  return outcome;
}

}  // namespace

int run_test(const TestOptions& options) {
  const std::unique_ptr<TestReport> report =
      options.json ? json_report(options.strict)
                   : text_report(options.verbose, options.quiet, options.strict, isatty(STDOUT_FILENO) == 1);
  std::size_t failed_archives = 0;
  std::size_t failed_entries = 0;
  std::size_t entries = 0;
  bool unreadable = false;
  bool damaged = false;
  // On images, no ARCHIVE stands for the one archive of the first image.
  const std::vector<std::string> archives =
      options.archives.empty() && !options.images.empty() ? std::vector<std::string>{""} : options.archives;
  const NamedFiles named = named_files(archives, !options.images.empty());
  for (const std::string& archive : archives) {
    const ArchiveOutcome outcome = test_archive(archive, options.images, named, *report);
    if (outcome.failed_test(options.strict)) ++failed_archives;
    failed_entries += outcome.failed;
    entries += outcome.tested;
    unreadable = unreadable || !outcome.error.empty();
    damaged = damaged || !outcome.damage.empty();
  }
  report->summary(archives.size(), failed_archives, entries);
  if (archives.size() > 1)
    return finish_with_summary(failed_archives, "archive", "archives",
                               "of " + std::to_string(archives.size()) + " failed the test");
  if (unreadable) return EXIT_FAILURE_STATUS;  // already summed up where the reading stopped
  if (failed_entries > 0) return finish_with_summary(failed_entries, "entry", "entries", "failed the test");
  if (damaged) return EXIT_FAILURE_STATUS;
  if (failed_archives == 0) return EXIT_SUCCESS_STATUS;
  report_problem("its warnings fail the test (--strict)");
  return EXIT_FAILURE_STATUS;
}

}  // namespace pellarc
