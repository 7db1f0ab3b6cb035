// Damaged images: each must fail the way the reader promises (no mount, a
// path not found, or a file read short with `damaged` set), at once, and
// without asking for a byte outside the image.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "fat_image_fixture.h"

namespace {

using media::FatEntry;
using media_test::Fat12Layout;
using media_test::MountedImage;
using Bytes = std::vector<std::uint8_t>;

// With the 1024-byte clusters checked in SetUp, 5000 bytes fill four clusters (4096 bytes) and 904
// bytes of a fifth, so a chain cut after four clusters still leaves the file short.
constexpr std::size_t BIG_SIZE = 5000;  // five clusters of a 720K diskette

// A 720K diskette holding BIG.BIN (five clusters) and SUB\INNER.TXT, and
// where their clusters are.
class DamagedImage : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto path = scratch / "a.img";
    test_support::make_diskette_image(path, 720,
                                      {{"BIG.BIN", test_support::patterned_bytes(BIG_SIZE, 1)},
                                       {"SUB/INNER.TXT", test_support::bytes_of("inner")}});
    // The undamaged image is kept, and each case copies it before damaging it, so no damage
    // carries into the next case.
    sound = test_support::read_file(path);
    // Mounted only to learn the first clusters of BIG.BIN and SUB, which the damages aim at.
    MountedImage mounted(sound);
    ASSERT_TRUE(mounted.mount());
    big = mounted.entry("BIG.BIN").first_cluster;
    sub = mounted.entry("SUB").first_cluster;
    // Two 512-byte sectors per cluster; the cluster offsets and byte counts in the damages below
    // depend on this.
    ASSERT_EQ(mounted.volume->free_space().sectors_per_cluster * 512u, 1024u);
  }

  test_support::ScratchDirectory scratch;
  Bytes sound;
  std::uint16_t big = 0;
  std::uint16_t sub = 0;
};

struct Outcome {
  bool mounts;
  bool big_damaged;
  bool sub_damaged;
};
constexpr Outcome NO_MOUNT{false, false, false};
constexpr Outcome BIG_DAMAGED{true, true, false};
constexpr Outcome SUB_DAMAGED{true, false, true};
constexpr Outcome BOTH_DAMAGED{true, true, true};

struct Damage {
  const char* what;
  std::function<void(Bytes&, const Fat12Layout&, std::uint16_t big, std::uint16_t sub)> apply;
  Outcome outcome;
};

// Writes a 16-bit boot sector or directory field low byte first, the order FAT stores it in.
void set_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Fills the subdirectory's first cluster with deleted entries after its
// own three, so that its listing runs on into the next cluster.
void no_end_in_first_cluster(Bytes& image, const Fat12Layout& layout, std::uint16_t sub) {
  const std::size_t start = layout.cluster_offset(sub);
  // A 1024-byte cluster holds 32 entries of 32 bytes; entries 3 to 31 get the deleted mark 0xE5,
  // so no entry ends the listing and the reader has to follow SUB's chain into another cluster.
  for (std::size_t entry = 3; entry < layout.cluster_bytes / 32; ++entry) image[start + entry * 32] = 0xE5;
}

// The chain damages treat BIG's clusters as consecutive from `big`. For example, ending the chain
// at big + 3 leaves four clusters (4096 bytes) for a 5000-byte file.
const std::vector<Damage> DAMAGES = {
    {"boot sector and media byte zeroed", [](Bytes& b, auto&, auto, auto) { std::fill_n(b.begin(), 513, 0); },
     NO_MOUNT},
    {"sector size 0", [](Bytes& b, auto&, auto, auto) { set_u16(b, 0x0B, 0); }, NO_MOUNT},
    {"sector size 700", [](Bytes& b, auto&, auto, auto) { set_u16(b, 0x0B, 700); }, NO_MOUNT},
    {"sector size 32768", [](Bytes& b, auto&, auto, auto) { set_u16(b, 0x0B, 32768); }, NO_MOUNT},
    {"three sectors a cluster", [](Bytes& b, auto&, auto, auto) { b[0x0D] = 3; }, NO_MOUNT},
    {"no FAT", [](Bytes& b, auto&, auto, auto) { b[0x10] = 0; }, NO_MOUNT},
    {"no reserved sector", [](Bytes& b, auto&, auto, auto) { set_u16(b, 0x0E, 0); }, NO_MOUNT},
    {"FAT too small for the clusters", [](Bytes& b, auto&, auto, auto) { set_u16(b, 0x16, 1); }, NO_MOUNT},
    {"too many clusters for FAT16",
     [](Bytes& b, auto&, auto, auto) {
       // With the 16-bit total sector count zeroed, the count comes from the 32-bit field at 0x20.
       set_u16(b, 0x13, 0);
       set_u16(b, 0x20, 0);
       // Low word 0 and high word 0x10 give 0x100000, which is 1,048,576 sectors.
       set_u16(b, 0x22, 0x10);  // a million sectors
     },
     NO_MOUNT},
    {"system area past the image", [](Bytes& b, auto&, auto, auto) { set_u16(b, 0x0E, 5000); }, NO_MOUNT},
    {"image cut inside the FAT", [](Bytes& b, auto&, auto, auto) { b.resize(600); }, NO_MOUNT},
    {"image cut inside the file",
     [](Bytes& b, auto& layout, auto big, auto) { b.resize(layout.cluster_offset(big) + 2500); },
     BOTH_DAMAGED},
    {"chain loops", [](Bytes& b, auto& layout, auto big, auto) { layout.set_fat(b, big + 2u, big); },
     BIG_DAMAGED},
    {"chain loops on itself", [](Bytes& b, auto& layout, auto big, auto) { layout.set_fat(b, big, big); },
     BIG_DAMAGED},
    {"chain points past the image", [](Bytes& b, auto& layout, auto big, auto) { layout.set_fat(b, big + 1u, 0xFF0); },
     BIG_DAMAGED},
    {"chain shorter than the size", [](Bytes& b, auto& layout, auto big, auto) { layout.set_fat(b, big + 3u, 0xFFF); },
     BIG_DAMAGED},
    {"chain runs into a free cluster", [](Bytes& b, auto& layout, auto big, auto) { layout.set_fat(b, big + 1u, 0); },
     BIG_DAMAGED},
    {"file's first cluster 0",
     [](Bytes& b, auto& layout, auto, auto) { set_u16(b, layout.root_entry(b, "BIG     BIN") + 26, 0); },
     BIG_DAMAGED},
    {"directory's first cluster 0",
     [](Bytes& b, auto& layout, auto, auto) { set_u16(b, layout.root_entry(b, "SUB        ") + 26, 0); },
     SUB_DAMAGED},
    {"directory's first cluster past the volume",
     [](Bytes& b, auto& layout, auto, auto) { set_u16(b, layout.root_entry(b, "SUB        ") + 26, 0x0FF0); },
     SUB_DAMAGED},
    {"directory loops",
     [](Bytes& b, auto& layout, auto, auto sub) {
       // Without this step the listing ends inside the first cluster, and the broken link is never
       // followed.
       no_end_in_first_cluster(b, layout, sub);
       layout.set_fat(b, sub, sub);
     },
     SUB_DAMAGED},
    {"directory leaves the volume",
     [](Bytes& b, auto& layout, auto, auto sub) {
       // As above, the listing has to run past the first cluster before the bad link matters.
       no_end_in_first_cluster(b, layout, sub);
       layout.set_fat(b, sub, 0xFF6);
     },
     SUB_DAMAGED},
};

TEST_F(DamagedImage, FailsCleanly) {
  for (const Damage& damage : DAMAGES) {
    SCOPED_TRACE(damage.what);
    Bytes bytes = sound;
    // The layout comes from the undamaged image, so offsets stay valid even when the damage wipes
    // or cuts the boot sector.
    damage.apply(bytes, Fat12Layout(sound), big, sub);
    MountedImage mounted(std::move(bytes));
    const bool mounted_ok = mounted.mount();
    EXPECT_EQ(mounted_ok, damage.outcome.mounts);
    if (mounted_ok) {
      FatEntry entry;
      ASSERT_TRUE(mounted.volume->find("BIG.BIN", entry));
      const media_test::FileRead read = media_test::read_whole(*mounted.volume, entry, 700);
      const bool big_damaged = damage.outcome.big_damaged;
      EXPECT_EQ(read.damaged, big_damaged);
      // A damaged file must also come back shorter than 5000 bytes, not padded or filled from
      // elsewhere.
      EXPECT_EQ(read.bytes.size() < BIG_SIZE, big_damaged);

      const bool sub_damaged = damage.outcome.sub_damaged;
      // Looking up a missing name walks SUB's whole listing, and it must fail whether or not SUB
      // is damaged.
      EXPECT_EQ(mounted.volume->find("SUB/MISSING.TXT", entry), false);
      media::DirectoryCursor cursor;
      ASSERT_TRUE(mounted.volume->open_directory("SUB", cursor));
      // Drained to the end; this loop must finish even on a directory whose chain loops.
      while (mounted.volume->next_entry(cursor, entry)) {
      }
      EXPECT_EQ(cursor.damaged, sub_damaged);
    }
    // Holds for every case, including those that never mount.
    EXPECT_FALSE(mounted.image.read_outside);
  }
}

}  // namespace
