// The free-space test: the drive's free clusters less a reserve of two,
// against the requirement for the drive's cluster size.
#include "destination/free_space.h"

#include "common/installer_state.h"

namespace pinstall {

namespace {
constexpr std::uint16_t NO_SUCH_DRIVE = 65535;
constexpr std::uint32_t RESERVED_CLUSTERS = 2;
constexpr std::uint32_t LARGE_CLUSTER_BYTES = 2048;
}  // namespace

std::uint8_t judge_free_space(const DiskFree& disk, const ProductInfo& product) {
  if (disk.sectors_per_cluster == NO_SUCH_DRIVE) return SPACE_NO_DRIVE;
  const std::uint64_t cluster_bytes = std::uint64_t{disk.bytes_per_sector} * disk.sectors_per_cluster;
  const std::uint64_t free_bytes =
      disk.available_clusters > RESERVED_CLUSTERS ? (disk.available_clusters - RESERVED_CLUSTERS) * cluster_bytes : 0;
  const std::uint32_t required = cluster_bytes < LARGE_CLUSTER_BYTES ? product.space_needed_small_clusters
                                                                     : product.space_needed_large_clusters;
  return free_bytes >= required ? SPACE_ENOUGH : SPACE_TOO_LITTLE;
}

std::uint8_t has_enough_space(char drive_letter) {
  return judge_free_space(disk_free(drive_letter - 64), state.product);
}

}  // namespace pinstall
