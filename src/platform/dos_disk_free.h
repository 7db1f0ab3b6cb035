// A host file system's size and free space in the terms of DOS.
//
// DOS counts 512-byte sectors, clusters of a power-of-two number of
// sectors, and cluster counts that fit 16 bits. A large host disk is
// described the way DOS describes one: the cluster grows (up to 32 KiB)
// while the free clusters would not fit, and the counts are then capped,
// so at most about 2 GB free is reported.
#pragma once

#include <cstdint>

#include "platform/disk_files.h"

namespace pinstall {

inline constexpr std::uint16_t DOS_SECTOR_SIZE = 512;
inline constexpr std::uint16_t DOS_MAX_GROWN_SECTORS_PER_CLUSTER = 64;
inline constexpr std::uint16_t NO_SUCH_DRIVE = 65535;  // sectors per cluster

// `block_size`: the unit of the two block counts (statvfs f_frsize).
DiskFree dos_disk_free(std::uint64_t block_size, std::uint64_t available_blocks,
                       std::uint64_t total_blocks);

}  // namespace pinstall
