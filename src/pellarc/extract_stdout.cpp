// pellarc extract -p: the data of the picked entries on standard output,
// one after the other, as `unzip -p` and `tar -O` give it; no file is
// written. A damaged entry's bytes have gone out by the time its checksum
// fails, so the problem is named and the status is 1.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "pellarc/archive_checks.h"
#include "pellarc/archive_source.h"
#include "pellarc/image_source.h"
#include "pellarc/diagnostics.h"
#include "pellarc/entry_data.h"
#include "pellarc/entry_patterns.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace pellarc {
namespace {

class StdoutSink : public DataSink {
 public:
  void write(const std::uint8_t* bytes, std::size_t count) override {
    while (count > 0) {
      const ssize_t written = ::write(STDOUT_FILENO, bytes, count);
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0)
        throw ToolError(std::string("standard output cannot be written: ") +
                        std::strerror(written < 0 ? errno : ENOSPC));
      bytes += written;
      count -= static_cast<std::size_t>(written);
    }
  }
};

}  // namespace

int run_extract_to_stdout(const ExtractOptions& options) {
  ArchiveReader reader(archive_volume_files(options.archive, options.images));
  reader.on_damage([](const std::string& message) { report_problem(message); });
  EntrySelection selection(options.patterns);
  StdoutSink sink;
  std::size_t failed = 0;
  try {
    while (reader.next_entry()) {
      const EntryRecords& entry = reader.entry();
      if (!selection.picks(entry_path_text(entry))) continue;
      const EntryCheck check = read_entry_data(reader, &sink);
      for (const std::string& problem : check.problems)
        report_problem(reader.name() + ": " + entry_label(entry) + ": " + problem);
      if (!check.problems.empty()) ++failed;
    }
  } catch (const ToolError& error) {
    report_problem(error.what());
    return EXIT_FAILURE_STATUS;
  }
  failed += reader.lost_entries();
  int status = finish_with_summary(failed, "entry", "entries", "failed the test; its bytes were written");
  if (report_missing_entries(reader) || reader.damage_count() > 0) status = EXIT_FAILURE_STATUS;
  return report_unmatched_patterns(selection) ? EXIT_FAILURE_STATUS : status;
}

}  // namespace pellarc
