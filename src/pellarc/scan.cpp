// pellarc scan: every archive found at any offset of each file named, a
// line each (offset, format version, product name, entries, volumes), or
// a JSON object each for scripts. A file in which none is found fails.
#include <iostream>
#include <nlohmann/json.hpp>

#include "pellarc/archive_search.h"
#include "pellarc/diagnostics.h"
#include "pellarc/text_convert.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace pellarc {
namespace {

std::string volumes_text(std::uint8_t volume_count) {
  return volume_count == 0 ? "one file" : count_of(volume_count, "volume", "volumes");
}

void print_found(const std::string& file, const FoundArchive& archive, bool json) {
  const std::string product_name = archive_text(archive.product.product_name.view());
  if (json) {
    const nlohmann::json line = {{"file", file},
                                 {"offset", archive.offset},
                                 {"format_version", archive.header.format_version},
                                 {"product_name", product_name},
                                 {"entry_count", archive.header.entry_count},
                                 {"volume_count", archive.product.volume_count}};
    std::cout << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    return;
  }
  std::cout << file << ": offset " << archive.offset << ": format version " << archive.header.format_version
            << ", \"" << product_name << "\", " << count_of(archive.header.entry_count, "entry", "entries")
            << ", " << volumes_text(archive.product.volume_count) << '\n';
}

}  // namespace

int run_scan(const ScanOptions& options) {
  std::size_t without_archive = 0;
  for (const std::string& file : options.files) {
    std::size_t found = 0;
    try {
      search_archives(file, [&](const FoundArchive& archive) {
        print_found(file, archive, options.json);
        ++found;
      });
      if (found == 0) report_problem(file + ": no archive found");
    } catch (const ToolError& error) {
      report_problem(error.what());
    }
    if (found == 0) ++without_archive;
  }
  return finish_with_summary(without_archive, "file", "files", "without an archive");
}

}  // namespace pellarc
