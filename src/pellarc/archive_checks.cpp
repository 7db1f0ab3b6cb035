/*
 * Sums the totals an archive writer would store, one EntryTotals::add per entry, and turns what
 * disagrees with the archive into warnings or a reported problem. add_totals_warnings compares the
 * sums with the three ProductInfo fields, one warning per mismatch, and add_trailing_warnings
 * words the counts read behind the last entry.
 */
#include "pellarc/archive_checks.h"

#include "pellarc/diagnostics.h"

namespace pellarc {
namespace {

constexpr std::uint64_t SMALL_CLUSTER = 1024;
constexpr std::uint64_t LARGE_CLUSTER = 2048;

// Rounds up to whole clusters: 1500 with 1024 gives 2523 / 1024 = 2, times 1024 is 2048; zero
// stays zero.
std::uint64_t rounded_up(std::uint64_t size, std::uint64_t cluster) {
  return (size + cluster - 1) / cluster * cluster;
}

// The stored 32-bit value is widened for the comparison, so a sum past 32 bits always differs from
// it.
void compare(const char* field, std::uint32_t stored, std::uint64_t computed, std::vector<std::string>& warnings) {
  if (stored != computed)
    warnings.push_back(std::string(field) + " is " + std::to_string(stored) + ", but the entries give " +
                       std::to_string(computed));
}

}  // namespace

// Each entry is rounded on its own: 3000 bytes add 3072 to the small-cluster sum and 4096 to the
// large-cluster sum.
void EntryTotals::add(std::uint32_t unpacked_size) {
  total_size += unpacked_size;
  space_small_clusters += rounded_up(unpacked_size, SMALL_CLUSTER);
  space_large_clusters += rounded_up(unpacked_size, LARGE_CLUSTER);
}

void add_totals_warnings(const pinstall::ProductInfo& product, const EntryTotals& totals,
                         std::vector<std::string>& warnings) {
  compare("total_size", product.total_size, totals.total_size, warnings);
  compare("space_needed_small_clusters", product.space_needed_small_clusters, totals.space_small_clusters,
          warnings);
  compare("space_needed_large_clusters", product.space_needed_large_clusters, totals.space_large_clusters,
          warnings);
}

void add_trailing_warnings(const TrailingBytes& trailing, std::uint16_t entry_count,
                           std::vector<std::string>& warnings) {
  if (trailing.records > 0)
    warnings.push_back(count_of(trailing.records, "entry", "entries") + " after the last of its " +
                       std::to_string(entry_count) + " (entry_count), which the installer never installs");
  if (trailing.bytes > 0)
    warnings.push_back(count_of(trailing.bytes, "byte", "bytes") + " after the last entry");
}

// With entry_count 10 and a last entry number of 7 it reports 3 of 10 entries not found; a last
// number at or above entry_count reports nothing.
bool report_missing_entries(const ArchiveReader& reader) {
  const int entry_count = reader.header().entry_count;
  const int last = reader.last_entry_number();
  if (last >= entry_count) return false;
  report_problem(reader.name() + ": " + std::to_string(entry_count - last) + " of " +
                 count_of(static_cast<std::size_t>(entry_count), "entry", "entries") +
                 " not found; the archive could not be read further");
  return true;
}

}  // namespace pellarc
