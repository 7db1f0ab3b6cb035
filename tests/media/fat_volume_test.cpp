// Reading FAT12 and FAT16 volumes made by mkfs.fat and mcopy: every
// diskette format, subdirectories, names in any case, long and fragmented
// chains, seeking, listing, and free space as mtools counts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fat_image_fixture.h"

namespace {

using media::FatEntry;
using media_test::MountedImage;
using media_test::read_whole;
using test_support::ImageFile;
using test_support::patterned_bytes;

std::vector<std::string> list(media::FatVolume& volume, const std::string& path) {
  std::vector<std::string> names;
  media::DirectoryCursor cursor;
  EXPECT_TRUE(volume.open_directory(path, cursor)) << path;
  FatEntry entry;
  while (volume.next_entry(cursor, entry)) names.emplace_back(entry.name);
  EXPECT_FALSE(cursor.damaged);
  return names;
}

std::uint64_t free_bytes(media::FatVolume& volume) {
  const media::FreeSpace space = volume.free_space();
  return std::uint64_t{space.free_clusters} * space.sectors_per_cluster * space.bytes_per_sector;
}

TEST(FatVolume, ReadsEveryDisketteFormat) {
  test_support::ScratchDirectory scratch;
  for (const test_support::DisketteGeometry& geometry : test_support::DISKETTE_GEOMETRIES) {
    SCOPED_TRACE(geometry.label);
    const auto image = scratch / (std::string(geometry.label) + ".img");
    const auto readme = test_support::bytes_of("Read me first.\r\n");
    const auto data = patterned_bytes(5000, geometry.kilobytes);
    test_support::make_diskette_image(image, geometry.kilobytes,
                                      {{"README.TXT", readme}, {"SUB/DEEP/DATA.BIN", data}, {"Mixed.Txt", {}}});
    MountedImage mounted(image);
    ASSERT_TRUE(mounted.mount());

    const media::FreeSpace space = mounted.volume->free_space();
    EXPECT_EQ(space.bytes_per_sector, 512);
    EXPECT_EQ(space.sectors_per_cluster, geometry.sectors_per_cluster);
    EXPECT_LT(std::uint64_t{space.total_clusters} * space.sectors_per_cluster * 512, geometry.kilobytes * 1024ull);
    EXPECT_EQ(free_bytes(*mounted.volume), test_support::mtools_free_bytes(image));

    EXPECT_EQ(list(*mounted.volume, ""), (std::vector<std::string>{"README.TXT", "SUB", "MIXED.TXT"}));
    EXPECT_EQ(list(*mounted.volume, "sub"), (std::vector<std::string>{"DEEP"}));
    EXPECT_EQ(read_whole(*mounted.volume, mounted.entry("readme.txt")).bytes, readme);
    for (const char* path : {"SUB\\DEEP\\DATA.BIN", "/sub/deep/data.bin", "\\Sub/Deep\\Data.Bin"}) {
      const media_test::FileRead read = read_whole(*mounted.volume, mounted.entry(path), 700);
      EXPECT_EQ(read.bytes, data) << path;
      EXPECT_FALSE(read.damaged);
    }
    const FatEntry empty = mounted.entry("MIXED.TXT");
    EXPECT_EQ(std::string(empty.name), "MIXED.TXT");
    EXPECT_EQ(empty.size, 0u);
    EXPECT_TRUE(read_whole(*mounted.volume, empty).bytes.empty());
    EXPECT_FALSE(mounted.image.read_outside);
  }
}

// The first DOS versions wrote no numbers into the boot sector: such a
// diskette is known by its size and the media byte the FAT begins with.
TEST(FatVolume, KnowsEarlyDiskettesByTheirMediaByte) {
  test_support::ScratchDirectory scratch;
  const auto data = patterned_bytes(3000, 5);
  for (const unsigned kilobytes : {160u, 180u, 320u, 360u, 720u}) {
    SCOPED_TRACE(kilobytes);
    const auto image = scratch / "a.img";
    test_support::make_diskette_image(image, kilobytes, {{"DATA.BIN", data}});
    std::vector<std::uint8_t> bytes = test_support::read_file(image);
    std::fill(bytes.begin() + 11, bytes.begin() + 62, 0);
    MountedImage mounted(bytes);
    const bool known = kilobytes != 720;  // later formats always had the numbers
    ASSERT_EQ(mounted.mount(), known);
    if (known) {
      EXPECT_EQ(read_whole(*mounted.volume, mounted.entry("DATA.BIN")).bytes, data);
    }
  }
}

TEST(FatVolume, FindsOnlyWhatIsThere) {
  test_support::ScratchDirectory scratch;
  const auto image = scratch / "a.img";
  test_support::make_diskette_image(image, 360, {{"SUB/FILE.TXT", test_support::bytes_of("x")}, {"NOEXT", {}}});
  MountedImage mounted(image);
  ASSERT_TRUE(mounted.mount());
  FatEntry entry;
  for (const char* missing : {"FILE.TXT", "SUB/OTHER.TXT", "SUB/FILE.TXT/X", "NOEXT/X", "SUB/FILE.TXTX",
                              "SUB/LONGFILENAME.TXT", "SUB/..", "SUB/."})
    EXPECT_FALSE(mounted.volume->find(missing, entry)) << missing;
  for (const char* present : {"noext", "NOEXT.", "SUB//FILE.TXT", "SUB/", "", "/"})
    EXPECT_TRUE(mounted.volume->find(present, entry)) << present;
  ASSERT_TRUE(mounted.volume->find("sub", entry));
  EXPECT_TRUE(entry.is_directory());
  media::FatFile file;
  EXPECT_FALSE(mounted.volume->open_file(entry, file));
  media::DirectoryCursor cursor;
  EXPECT_FALSE(mounted.volume->open_directory("SUB/FILE.TXT", cursor));
  EXPECT_FALSE(mounted.volume->next_entry(cursor, entry));  // nothing, not the root
}

TEST(FatVolume, MatchesCodePageLettersInEitherCase) {
  test_support::ScratchDirectory scratch;
  const auto image = scratch / "a.img";
  test_support::make_diskette_image(image, 720, {{"Café.Txt", test_support::bytes_of("coffee")}});
  MountedImage mounted(image);
  ASSERT_TRUE(mounted.mount());
  EXPECT_EQ(list(*mounted.volume, ""), std::vector<std::string>{"CAF\x90.TXT"});  // É, as DOS stores it
  for (const char* spelling : {"CAF\x90.TXT", "caf\x82.txt", "Caf\x82.TXT"})
    EXPECT_EQ(read_whole(*mounted.volume, mounted.entry(spelling)).bytes, test_support::bytes_of("coffee"));
  FatEntry entry;
  EXPECT_FALSE(mounted.volume->find("CAFE.TXT", entry));
}

TEST(FatVolume, ReadsAFat16Volume) {
  test_support::ScratchDirectory scratch;
  const auto image = scratch / "hd.img";
  test_support::make_fat16_image(image, 16);
  const auto data = patterned_bytes(300000, 7);
  test_support::add_image_file(image, {"GAMES/BIG/GAME.DAT", data});
  MountedImage mounted(image);
  ASSERT_TRUE(mounted.mount());
  EXPECT_GE(mounted.volume->free_space().total_clusters, 4085u);  // too many for twelve-bit entries
  EXPECT_EQ(free_bytes(*mounted.volume), test_support::mtools_free_bytes(image));
  EXPECT_EQ(read_whole(*mounted.volume, mounted.entry("games\\big\\game.dat")).bytes, data);
}

TEST(FatVolume, ReadsTheFirstPartitionOfAHardDiskImage) {
  test_support::ScratchDirectory scratch;
  const auto image = scratch / "hd.img";
  const auto volume = test_support::make_partitioned_image(image, 20);
  const auto data = patterned_bytes(70000, 11);
  test_support::add_image_file(volume, {"DOS/COMMAND.COM", data});
  MountedImage mounted(image);
  ASSERT_TRUE(mounted.mount());
  EXPECT_EQ(read_whole(*mounted.volume, mounted.entry("DOS/COMMAND.COM")).bytes, data);
  EXPECT_EQ(free_bytes(*mounted.volume), test_support::mtools_free_bytes(volume));

  // An image cut inside the file: what is past the cut is damage, never
  // a read beyond the image's end.
  std::vector<std::uint8_t> bytes = test_support::read_file(image);
  const auto file_start = std::search(bytes.begin(), bytes.end(), data.begin(), data.begin() + 64);
  ASSERT_NE(file_start, bytes.end());
  bytes.resize(static_cast<std::size_t>(file_start - bytes.begin()) + 30000);
  MountedImage cut(bytes);
  ASSERT_TRUE(cut.mount());
  const media_test::FileRead read = read_whole(*cut.volume, cut.entry("DOS/COMMAND.COM"));
  EXPECT_TRUE(read.damaged);
  EXPECT_LE(read.bytes.size(), 30000u);
  EXPECT_TRUE(std::equal(read.bytes.begin(), read.bytes.end(), data.begin()));
  EXPECT_FALSE(cut.image.read_outside);
  // No FAT partition in the table: nothing to mount.
  bytes[0x1BE + 4] = 0x83;
  MountedImage other(bytes);
  EXPECT_FALSE(other.mount());
}

// A file over most of a 1.44M diskette: a chain of some 2,700 clusters,
// read in one image read per call since its clusters follow each other.
TEST(FatVolume, ReadsALongContiguousChainInOneImageReadPerCall) {
  test_support::ScratchDirectory scratch;
  const auto image = scratch / "a.img";
  const auto data = patterned_bytes(1400000, 3);
  test_support::make_diskette_image(image, 1440, {{"BIG.BIN", data}});
  MountedImage mounted(image);
  ASSERT_TRUE(mounted.mount());
  const FatEntry entry = mounted.entry("BIG.BIN");
  const std::size_t reads_before = mounted.image.reads;
  const media_test::FileRead read = read_whole(*mounted.volume, entry, 16384);
  EXPECT_EQ(read.bytes, data);
  // One more: the FAT, read when the first chain is followed.
  EXPECT_EQ(mounted.image.reads - reads_before, (data.size() + 16383) / 16384 + 1);
  EXPECT_LT(free_bytes(*mounted.volume), 1457664u - data.size() + 1);
}

// A mount and a look in the root directory read the boot sector and a
// root sector only; the FAT is read once a chain is followed, and read
// afresh after the next mount, so another diskette's chains are right.
TEST(FatVolume, ReadsTheFatWhenAChainIsFirstFollowed) {
  test_support::ScratchDirectory scratch;
  const auto readme = test_support::bytes_of("Read me first.\r\n");
  const auto data = patterned_bytes(30000, 7);
  test_support::make_diskette_image(scratch / "a.img", 1440, {{"README.TXT", readme}, {"SUB/DATA.BIN", data}});
  // The same file on the second diskette, its chain broken by a hole.
  test_support::make_blank_diskette(scratch / "b.img", 1440);
  test_support::add_image_file(scratch / "b.img", {"GAP.BIN", patterned_bytes(5000, 1)});
  test_support::add_image_file(scratch / "b.img", {"AFTER.BIN", patterned_bytes(5000, 2)});
  test_support::delete_image_file(scratch / "b.img", "GAP.BIN");
  test_support::add_image_file(scratch / "b.img", {"SUB/DATA.BIN", data});

  MountedImage mounted(scratch / "a.img");
  ASSERT_TRUE(mounted.mount());
  EXPECT_EQ(mounted.image.reads, 1u);  // the boot sector
  const FatEntry found = mounted.entry("README.TXT");
  FatEntry missing{};
  EXPECT_FALSE(mounted.volume->find("NOTHERE.EXE", missing));
  EXPECT_EQ(mounted.image.reads, 2u);  // and the root's first sector
  EXPECT_EQ(read_whole(*mounted.volume, found).bytes, readme);
  EXPECT_EQ(mounted.image.reads, 4u);  // the FAT, then the file
  EXPECT_EQ(read_whole(*mounted.volume, mounted.entry("SUB\\DATA.BIN")).bytes, data);

  test_support::ImageInMemory second(scratch / "b.img");
  ASSERT_TRUE(mounted.volume->mount(second));
  const media_test::FileRead read = read_whole(*mounted.volume, mounted.entry("SUB\\DATA.BIN"));
  EXPECT_EQ(read.bytes, data);
  EXPECT_FALSE(read.damaged);
  EXPECT_EQ(free_bytes(*mounted.volume), test_support::mtools_free_bytes(scratch / "b.img"));
}

// Files written, every other one deleted, and a large one added: mtools
// fills the holes, so the large file's chain jumps.
class FragmentedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    image = scratch / "a.img";
    test_support::make_blank_diskette(image, 1440);
    for (int i = 0; i < 16; ++i)
      test_support::add_image_file(image, {"F" + std::to_string(i) + ".BIN", patterned_bytes(40000, i)});
    for (int i = 0; i < 16; i += 2) test_support::delete_image_file(image, "F" + std::to_string(i) + ".BIN");
    test_support::add_image_file(image, {"LARGE.BIN", data});
    mounted = std::make_unique<MountedImage>(image);
    ASSERT_TRUE(mounted->mount());
    entry = mounted->entry("LARGE.BIN");
  }

  test_support::ScratchDirectory scratch;
  std::filesystem::path image;
  const std::vector<std::uint8_t> data = patterned_bytes(500000, 99);
  std::unique_ptr<MountedImage> mounted;
  FatEntry entry{};
};

TEST_F(FragmentedFile, ReadsAcrossTheJumps) {
  const std::size_t reads_before = mounted->image.reads;
  const media_test::FileRead read = read_whole(*mounted->volume, entry, data.size());
  EXPECT_EQ(read.bytes, data);
  EXPECT_FALSE(read.damaged);
  // One read call, yet several image reads: one per run of clusters.
  EXPECT_GE(mounted->image.reads - reads_before, 8u);
  EXPECT_EQ(list(*mounted->volume, "").size(), 9u);  // deleted entries are not listed
  EXPECT_EQ(free_bytes(*mounted->volume), test_support::mtools_free_bytes(image));
}

TEST_F(FragmentedFile, SeeksForwardAndBack) {
  media::FatFile file;
  ASSERT_TRUE(mounted->volume->open_file(entry, file));
  for (const std::uint32_t position : {300000u, 12u, 499990u, 80000u, 40960u, 0u, 500000u}) {
    ASSERT_TRUE(mounted->volume->seek(file, position)) << position;
    std::uint8_t bytes[1000];
    const std::size_t got = mounted->volume->read(file, bytes, sizeof bytes);
    const std::size_t expected = std::min<std::size_t>(sizeof bytes, data.size() - position);
    ASSERT_EQ(got, expected) << position;
    EXPECT_TRUE(std::equal(bytes, bytes + got, data.begin() + position)) << position;
    EXPECT_EQ(file.position, position + got);
  }
  EXPECT_FALSE(mounted->volume->seek(file, 500001));
  EXPECT_FALSE(file.damaged);
}

TEST(FatVolume, ListsWithoutLabelsLongNamesOrDotEntries) {
  test_support::ScratchDirectory scratch;
  const auto image = scratch / "a.img";
  test_support::make_diskette_image(image, 1440, {{"A.TXT", {}}, {"Long File Name.text", {}}, {"DIR/INNER.TXT", {}}});
  test_support::run_image_tool({"mlabel", "-i", image.string(), "::PRODUCT"});
  test_support::delete_image_file(image, "A.TXT");
  MountedImage mounted(image);
  ASSERT_TRUE(mounted.mount());
  EXPECT_EQ(list(*mounted.volume, ""), (std::vector<std::string>{"LONGFI~1.TEX", "DIR"}));
  EXPECT_EQ(list(*mounted.volume, "DIR"), std::vector<std::string>{"INNER.TXT"});
}

}  // namespace
