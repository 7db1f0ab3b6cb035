// pellarc list: one line per entry (size, packed size, method, date and
// time, checksum, path), or the same as JSON for scripts. Only the records
// are read; the entries' data is passed over.
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "pellarc/archive_checks.h"
#include "pellarc/archive_source.h"
#include "pellarc/diagnostics.h"
#include "pellarc/image_source.h"
#include "pellarc/dos_stamp.h"
#include "pellarc/entry_data.h"
#include "pellarc/text_convert.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace pellarc {
namespace {

// The row is formatted into a fixed buffer, which snprintf truncates rather than overflows. The
// path is appended afterwards as a std::string, so any length fits, and the columns line up with
// the heading that run_list prints.
std::string table_row(const EntryRecords& entry) {
  const DosStamp stamp{entry.info.file_time, entry.info.file_date};
  char row[96];
  std::snprintf(row, sizeof row, "%10lu %10lu  %-8s %s %s  %04X  ",
                static_cast<unsigned long>(entry.header.unpacked_size),
                static_cast<unsigned long>(entry.header.packed_size), method_name(entry.chunk.method).c_str(),
                stamp_date_text(stamp).c_str(), stamp_time_text(stamp).c_str(), entry.info.checksum);
  return row + entry_path_text(entry);
}

// Gives both the formatted date and time and the raw DOS fields, so scripts can use either one.
nlohmann::json json_entry(const EntryRecords& entry) {
  const DosStamp stamp{entry.info.file_time, entry.info.file_date};
  return {{"path", entry_path_text(entry)},
          {"name", archive_text(entry.header.name.view())},
          {"subdirectory_1", archive_text(entry.info.subdirectory_1.view())},
          {"subdirectory_2", archive_text(entry.info.subdirectory_2.view())},
          {"size", entry.header.unpacked_size},
          {"packed_size", entry.header.packed_size},
          {"method", entry.chunk.method},
          {"method_name", method_name(entry.chunk.method)},
          {"date", stamp_date_text(stamp)},
          {"time", stamp_time_text(stamp)},
          {"file_date", entry.info.file_date},
          {"file_time", entry.info.file_time},
          {"checksum", entry.info.checksum}};
}

}  // namespace

int run_list(const ArchiveOptions& options) {
  ArchiveReader reader(archive_volume_files(options.archive, options.images));
  // Damage is reported as it is found; flushing standard output first keeps the rows already
  // listed ahead of the message.
  reader.on_damage([](const std::string& message) {
    std::cout.flush();
    report_problem(message);
  });
  // The header's count is what the archive claims: the summary and the failure message use it, not
  // the number actually listed.
  const int entry_count = reader.header().entry_count;
  nlohmann::json entries = nlohmann::json::array();
  std::uint64_t total_size = 0;
  std::size_t listed = 0;
  if (!options.json) std::cout << "      Size     Packed  Method   Date       Time      Check Path\n";
  // In JSON mode rows are only gathered here, so a read failure partway prints no listing at all.
  // It prints the error and how many entries were listed against the header's count.
  try {
    while (reader.next_entry()) {
      const EntryRecords& entry = reader.entry();
      total_size += entry.header.unpacked_size;
      ++listed;
      if (options.json)
        entries.push_back(json_entry(entry));
      else
        std::cout << table_row(entry) << '\n';
    }
  } catch (const ToolError& error) {
    std::cout.flush();
    report_problem(error.what());
    report_problem("listed " + std::to_string(listed) + " of " +
                   count_of(static_cast<std::size_t>(entry_count), "entry", "entries") +
                   "; the archive could not be read further");
    return EXIT_FAILURE_STATUS;
  }
  // Runs after the loop so that entries the header counts but the reader never reached are
  // reported; its result feeds the exit status.
  const bool missing = report_missing_entries(reader);
  if (options.json) {
    const nlohmann::json listing = {{"archive", reader.name()},
                                    {"format_version", reader.header().format_version},
                                    {"entries", entries}};
    // The replace handler writes bytes that are not valid UTF-8 as replacement characters instead
    // of throwing; ensure_ascii false leaves other characters unescaped.
    std::cout << listing.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  } else {
    std::cout << count_of(static_cast<std::size_t>(entry_count), "entry", "entries") << ", " << total_size
              << " bytes\n";
  }
  // The listing may be complete and still end in failure when entries are missing or any damage
  // was reported.
  return missing || reader.damage_count() > 0 ? EXIT_FAILURE_STATUS : EXIT_SUCCESS_STATUS;
}

}  // namespace pellarc
