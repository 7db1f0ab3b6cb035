// The free-space decision against scripted drive answers, and the test
// through the drive map.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/installer_state.h"
#include "destination/free_space.h"
#include "platform/drive_map.h"
#include "support/test_support.h"

using namespace pinstall;

namespace {

// Each case sets the drive's cluster geometry and both requirements. Free bytes come out as
// (available clusters − 2) × sectors per cluster × bytes per sector, so 12 clusters of 2 × 512
// give 10 × 1024 = 10240 bytes, and 1 available cluster gives 0 rather than a wrapped count.
TEST(FreeSpace, JudgedByTheRequirementForTheClusterSize) {
  struct Case {
    const char* what;
    std::uint16_t sectors_per_cluster, available_clusters, bytes_per_sector;
    std::uint32_t small_clusters, large_clusters;
    // 1 means enough space, 0 means too little, and 255 means no drive, which 65535 sectors per
    // cluster marks.
    std::uint8_t expected;
  };
  // Each requirement that must not be used is set so that using it would
  // change the answer.
  const Case cases[] = {
      {"1024-byte clusters: the small requirement, met exactly", 2, 12, 512, 10240, 10241, 1},
      {"1024-byte clusters: the small requirement, one byte short", 2, 12, 512, 10241, 0, 0},
      {"2048-byte clusters: the large requirement, met exactly", 4, 12, 512, 20481, 20480, 1},
      {"2048-byte clusters: the large requirement, one byte short", 4, 12, 512, 0, 20481, 0},
      {"2048-byte clusters of 1024-byte sectors are large", 2, 12, 1024, 0, 20481, 0},
      {"10 clusters of 1024 bytes hold 8192 free bytes", 2, 10, 512, 8192, 0, 1},
      {"10 clusters of 1024 bytes hold no more than 8192", 2, 10, 512, 8193, 0, 0},
      {"2 available clusters: nothing free", 2, 2, 512, 1, 0, 0},
      {"2 available clusters: a requirement of 0 is met", 2, 2, 512, 0, 1, 1},
      {"1 available cluster: nothing free, not a wrapped count", 8, 1, 512, 1, 1, 0},
      {"0 available clusters: a requirement of 0 is met", 2, 0, 512, 0, 0, 1},
      {"65,536-byte clusters: the largest free figure without overflow", 128, 65535, 512, 0, 4294770688u, 1},
      {"65,536-byte clusters: one byte more is too much", 128, 65535, 512, 0, 4294770689u, 0},
      {"no drive: no requirement is looked at", 65535, 65535, 512, 0, 0, 255},
      {"no drive, whatever the other figures", 65535, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 255},
  };
  for (const Case& c : cases) {
    // The fourth figure is the same in every case, so no expected answer depends on it.
    const DiskFree disk{c.sectors_per_cluster, c.available_clusters, c.bytes_per_sector, 60000};
    // A default ProductInfo, with only the two requirements set below.
    ProductInfo product;
    product.space_needed_small_clusters = c.small_clusters;
    product.space_needed_large_clusters = c.large_clusters;
    EXPECT_EQ(judge_free_space(disk, product), c.expected) << c.what;
  }
}

TEST(FreeSpace, AsksTheDriveOfTheLetter) {
  test_support::start_fresh_run();
  test_support::ScratchDirectory drive_c;
  // Drive C is a mapped scratch directory, and a letter that was never mapped answers
  // SPACE_NO_DRIVE instead of a judgement of its space.
  ASSERT_TRUE(map_drive('C', drive_c.path().c_str()));
  // Both requirements are equal, so the answer does not depend on which cluster size the host
  // reports.
  state.product.space_needed_small_clusters = 4096;
  state.product.space_needed_large_clusters = 4096;
  EXPECT_EQ(has_enough_space('C'), SPACE_ENOUGH);
  EXPECT_EQ(has_enough_space('Q'), SPACE_NO_DRIVE);  // not mapped
  // A host disk is reported the way DOS reports a large one: at most about
  // 2 GB free, never 4 GB.
  state.product.space_needed_small_clusters = 0xFFFFFFFF;
  state.product.space_needed_large_clusters = 0xFFFFFFFF;
  // 0xFFFFFFFF bytes is more than any free figure held near 2 GB, so the requirement fails
  // whichever one is used.
  EXPECT_EQ(has_enough_space('C'), SPACE_TOO_LITTLE);
}

}  // namespace
