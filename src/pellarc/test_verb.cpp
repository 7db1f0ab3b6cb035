// pellarc test: every entry decoded and checked as the installer would
// check it, nothing written. Each bad entry is named with its problems.
#include "pellarc/archive_source.h"
#include "pellarc/diagnostics.h"
#include "pellarc/entry_data.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace pellarc {

int run_test(const ArchiveOptions& options) {
  ArchiveReader reader(options.archive);
  const std::size_t entry_count = reader.header().entry_count;
  std::size_t tested = 0;
  std::size_t bad = 0;
  try {
    while (reader.next_entry()) {
      const EntryRecords& entry = reader.entry();
      EntryCheck check = read_entry_data(reader, nullptr);
      if (const auto name_problem = entry_name_problem(entry))
        check.problems.insert(check.problems.begin(), *name_problem);
      for (const std::string& problem : check.problems)
        report_problem(reader.name() + ": " + entry_label(entry) + ": " + problem);
      if (!check.problems.empty()) ++bad;
      ++tested;
    }
  } catch (const ToolError& error) {
    report_problem(error.what());
    report_problem(count_of(bad, "entry", "entries") + " failed the test; " + std::to_string(tested) +
                   " of " + std::to_string(entry_count) +
                   " tested before the archive could not be read further");
    return EXIT_FAILURE_STATUS;
  }
  return finish_with_summary(bad, "entry", "entries", "failed the test");
}

}  // namespace pellarc
