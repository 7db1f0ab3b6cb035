// Host block counts to DOS sectors and clusters.
#include "platform/dos_disk_free.h"

#include <algorithm>

namespace pinstall {

namespace {

constexpr std::uint64_t MAX_CLUSTER_COUNT = 65535;

std::uint16_t capped_clusters(std::uint64_t bytes, std::uint64_t cluster_size) {
  return static_cast<std::uint16_t>(std::min(bytes / cluster_size, MAX_CLUSTER_COUNT));
}

}  // namespace

DiskFree dos_disk_free(std::uint64_t block_size, std::uint64_t available_blocks,
                       std::uint64_t total_blocks) {
  // Block sizes above 64 KiB do not occur; cap them so the sector count fits.
  std::uint64_t sectors = std::clamp<std::uint64_t>(block_size / DOS_SECTOR_SIZE, 1, 128);
  std::uint64_t available_bytes = available_blocks * block_size;
  std::uint64_t total_bytes = total_blocks * block_size;
  while (sectors < DOS_MAX_GROWN_SECTORS_PER_CLUSTER &&
         available_bytes / (sectors * DOS_SECTOR_SIZE) > MAX_CLUSTER_COUNT)
    sectors *= 2;
  std::uint64_t cluster_size = sectors * DOS_SECTOR_SIZE;
  return DiskFree{static_cast<std::uint16_t>(sectors), capped_clusters(available_bytes, cluster_size),
                  DOS_SECTOR_SIZE, capped_clusters(total_bytes, cluster_size)};
}

}  // namespace pinstall
