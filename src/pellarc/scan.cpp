// pellarc scan: every archive found at any offset of each file named, a
// line each (offset, format version, product name, entries, volumes), or
// a JSON object each for scripts. A file in which none is found fails.
// On diskette images the files are named by their path on the set; with
// none named every file of every image is searched, and only a set
// without any archive fails.
#include <functional>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "pellarc/archive_search.h"
#include "pellarc/diagnostics.h"
#include "pellarc/image_source.h"
#include "pellarc/text_convert.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace pellarc {
namespace {

using SearchCallback = std::function<void(const FoundArchive&)>;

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

// The archives in one file, printed; ToolError when it cannot be read.
std::size_t scan_file(const std::string& name, const std::function<void(const SearchCallback&)>& search, bool json) {
  std::size_t found = 0;
  search([&](const FoundArchive& archive) {
    print_found(name, archive, json);
    ++found;
  });
  return found;
}

// Every file of every image; a file or an image that cannot be read is
// reported and the others are still searched.
int scan_whole_set(ImageSetFiles& set, bool json) {
  std::size_t found = 0;
  bool unreadable = false;
  for (std::size_t index = 0; index < set.image_count(); ++index) {
    try {
      for (const std::unique_ptr<VolumeFile>& file : set.files_on(index)) {
        try {
          found += scan_file(
              file->short_name(), [&](const SearchCallback& each) { search_archives(*file, each); }, json);
        } catch (const ToolError& error) {
          report_problem(error.what());
          unreadable = true;
        }
      }
    } catch (const ToolError& error) {
      report_problem(error.what());
      unreadable = true;
    }
  }
  if (found == 0) report_problem("no archive found on the images");
  return found == 0 || unreadable ? EXIT_FAILURE_STATUS : EXIT_SUCCESS_STATUS;
}

}  // namespace

int run_scan(const ScanOptions& options) {
  std::unique_ptr<ImageSetFiles> set;
  if (!options.images.empty()) {
    set = std::make_unique<ImageSetFiles>(options.images);
    if (options.files.empty()) return scan_whole_set(*set, options.json);
  }
  std::size_t without_archive = 0;
  for (const std::string& file : options.files) {
    std::size_t found = 0;
    try {
      if (set) {
        const std::unique_ptr<VolumeFile> on_image = set->open(file);
        found = scan_file(on_image->short_name(),
                          [&](const SearchCallback& each) { search_archives(*on_image, each); }, options.json);
        if (found == 0) report_problem(on_image->short_name() + ": no archive found");
      } else {
        found = scan_file(file, [&](const SearchCallback& each) { search_archives(file, each); }, options.json);
        if (found == 0) report_problem(file + ": no archive found");
      }
    } catch (const ToolError& error) {
      report_problem(error.what());
    }
    if (found == 0) ++without_archive;
  }
  return finish_with_summary(without_archive, "file", "files", "without an archive");
}

}  // namespace pellarc
