// Warnings about an archive that installs but is not what a sound archive
// writer makes: ProductInfo totals that disagree with its entries (the
// installer's free-space test and counter use them), and bytes or whole
// entries behind the last of `entry_count` entries, which the installer
// never reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "pellarc/archive_source.h"

namespace pellarc {

// The totals a writer computes, summed entry by entry.
struct EntryTotals {
  std::uint64_t total_size = 0;
  std::uint64_t space_small_clusters = 0;
  std::uint64_t space_large_clusters = 0;
  void add(std::uint32_t unpacked_size);
};

void add_totals_warnings(const pinstall::ProductInfo& product, const EntryTotals& totals,
                         std::vector<std::string>& warnings);
void add_trailing_warnings(const TrailingBytes& trailing, std::uint16_t entry_count,
                           std::vector<std::string>& warnings);

// After a walk: names the entries that were not found (the archive ended
// or was damaged before them); true when there were any.
bool report_missing_entries(const ArchiveReader& reader);

}  // namespace pellarc
