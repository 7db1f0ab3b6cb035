// Diskette images made by the writer, checked with the real tools: fsck.fat
// finds nothing wrong, mtools lists and copies the files back unchanged,
// and the free space of a blank one is what mkfs.fat leaves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fat_image_fixture.h"
#include "media/fat_image_writer.h"

namespace {

namespace fs = std::filesystem;
using media::FatImageError;
using media::FatImageWriter;
using test_support::patterned_bytes;

// DOS packs the date as years since 1980 in bits 9 to 15, the month in bits 5 to 8 and the day in
// bits 0 to 4: (14 << 9) | (6 << 5) | 15 is the day mdir prints as 1994-06-15. The time holds
// hours from bit 11 and minutes from bit 5, with zero seconds, so it prints as 12:34.
constexpr std::uint16_t DATE = ((1994 - 1980) << 9) | (6 << 5) | 15;
constexpr std::uint16_t TIME = (12 << 11) | (34 << 5);

// Halving the sector count gives kilobytes for 512-byte sectors; for example, 2880 sectors give
// 1440.
unsigned kilobytes_of(const media::DisketteGeometry& geometry) { return geometry.total_sectors / 2; }

class WriterFormats : public testing::TestWithParam<media::DisketteGeometry> {};

TEST_P(WriterFormats, ToolsReadAFullDiskette) {
  const media::DisketteGeometry& geometry = GetParam();
  test_support::ScratchDirectory scratch;
  const fs::path blank = scratch / "blank.img";
  test_support::make_blank_diskette(blank, kilobytes_of(geometry));
  // A blank image from the writer's geometry must offer as many free bytes as mtools counts on a
  // blank diskette made by the tools.
  EXPECT_EQ(media::blank_capacity(geometry), test_support::mtools_free_bytes(blank));

  FatImageWriter writer(geometry, 0x1234ABCD, "Disk 1");
  // The space one byte takes is one whole cluster, so this is the cluster size in bytes.
  const std::uint32_t cluster = media::space_taken(geometry, 1);
  // Three files that fill every cluster: a long one, an empty one, and one
  // of a cluster and a byte (its name given in lower case).
  const auto big = patterned_bytes(media::blank_capacity(geometry) - 2 * cluster - 100, 7);
  // The big file is 100 bytes short of all but two clusters, so it still rounds up to all but two.
  // The small file, one byte over a cluster, takes exactly the last two.
  const auto small = patterned_bytes(cluster + 1, 8);
  writer.add_file("GAME.EXE", big, DATE, TIME);
  writer.add_file("EMPTY", {}, DATE, TIME);
  writer.add_file("read.me", small, DATE, TIME);
  // The writer must see every cluster as used once the three files are in.
  EXPECT_EQ(writer.free_bytes(), 0u);
  // Even a one-byte file needs a cluster, and none is left.
  EXPECT_THROW(writer.add_file("MORE.DAT", std::vector<std::uint8_t>(1, 0), DATE, TIME), FatImageError);
  writer.add_file("LAST.DAT", {}, DATE, TIME);  // an empty file takes no cluster

  const fs::path image = scratch / "written.img";
  test_support::write_file(image, writer.bytes());
  // The image must be exactly the diskette's size, with 1024 bytes per kilobyte.
  EXPECT_EQ(writer.bytes().size(), kilobytes_of(geometry) * 1024u);
  // With -n, fsck.fat checks the image without writing to it, and -v makes it report what it
  // compares.
  const std::string checked = test_support::run_image_tool({"fsck.fat", "-n", "-v", image.string()});
  EXPECT_EQ(checked.find("differ"), std::string::npos) << checked;  // the two FATs agree

  const std::string listing = test_support::run_image_tool({"mdir", "-i", image.string(), "::/"});
  // The label given as "Disk 1" must be listed in upper case.
  EXPECT_NE(listing.find("Volume in drive : is DISK 1"), std::string::npos) << listing;
  // The serial 0x1234ABCD is shown as its two 16-bit halves in hex.
  EXPECT_NE(listing.find("Serial Number is 1234-ABCD"), std::string::npos) << listing;
  EXPECT_NE(listing.find("1994-06-15  12:34"), std::string::npos) << listing;
  // mdir prints the base name and the extension in separate columns, so a name without an
  // extension appears alone.
  for (const char* name : {"GAME     EXE", "EMPTY", "READ     ME", "LAST     DAT"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  // The leading space keeps a count such as "10 bytes free" from matching.
  EXPECT_NE(listing.find(" 0 bytes free"), std::string::npos) << listing;

  // "read.me" was added in lower case but is found as READ.ME.
  const std::string typed = test_support::run_image_tool({"mtype", "-i", image.string(), "::READ.ME"});
  EXPECT_EQ(typed, std::string(small.begin(), small.end()));
  const fs::path copied = scratch / "game.exe";
  test_support::run_image_tool({"mcopy", "-i", image.string(), "::GAME.EXE", copied.string()});
  EXPECT_EQ(test_support::read_file(copied), big);

  // The media layer's own reader agrees.
  media_test::MountedImage mounted(writer.bytes());
  ASSERT_TRUE(mounted.mount());
  EXPECT_EQ(media_test::read_whole(*mounted.volume, mounted.entry("GAME.EXE")).bytes, big);
  // The media reader must also find no free cluster.
  EXPECT_EQ(mounted.volume->free_space().free_clusters, 0u);
}

// gtest parameter names take only letters, digits and underscores, so "1.44M" becomes "Size1_44M".
INSTANTIATE_TEST_SUITE_P(Diskettes, WriterFormats, testing::ValuesIn(media::DISKETTE_GEOMETRIES),
                         [](const testing::TestParamInfo<media::DisketteGeometry>& format) {
                           std::string name(format.param.name);
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return "Size" + name;
                         });

TEST(FatImageWriter, StoresNamesAsDosDoesAndRefusesOthers) {
  struct NameCase {
    const char* given;
    const char* stored;  // nullptr: refused
  };
  // Kept names are padded to eight base and three extension bytes. Refused are a base over eight
  // or an extension over three characters, an empty base or extension, a space, a wildcard, a
  // second dot, a backslash, and the empty name.
  for (const NameCase& name : {NameCase{"game.exe", "GAME    EXE"}, NameCase{"A", "A          "},
                               NameCase{"12345678.123", "12345678123"}, NameCase{"$~!{}.'-@", "$~!{}   '-@"},
                               NameCase{"TOOLONGNAME.TXT", nullptr}, NameCase{"A.TOOL", nullptr},
                               NameCase{".EXE", nullptr}, NameCase{"A.", nullptr}, NameCase{"A B.TXT", nullptr},
                               NameCase{"A*.TXT", nullptr}, NameCase{"A.B.C", nullptr}, NameCase{"SUB\\A.TXT", nullptr},
                               NameCase{"", nullptr}}) {
    if (name.stored == nullptr) {
      EXPECT_THROW(media::directory_name(name.given), FatImageError) << name.given;
    } else {
      const std::array<char, 11> stored = media::directory_name(name.given);
      EXPECT_EQ(std::string(stored.begin(), stored.end()), name.stored) << name.given;
    }
  }
}

TEST(FatImageWriter, RefusesWhatTheDisketteCannotHold) {
  const media::DisketteGeometry& geometry = *media::find_diskette_geometry("360k");
  FatImageWriter writer(geometry, 1);
  writer.add_file("GAME.PLC", {}, DATE, TIME);
  // A name differing only in case collides with GAME.PLC.
  EXPECT_THROW(writer.add_file("game.plc", {}, DATE, TIME), FatImageError);  // the same name on DOS
  // Together with GAME.PLC this adds up to root_entries entries; no volume label was given, so
  // none takes a slot.
  for (unsigned i = 1; i < geometry.root_entries; ++i) writer.add_file("F" + std::to_string(i), {}, DATE, TIME);
  EXPECT_THROW(writer.add_file("ONEMORE", {}, DATE, TIME), FatImageError);  // the root directory is full
  // "TWELVE CHARS" is one character longer than the eleven a label can hold.
  EXPECT_THROW(FatImageWriter(geometry, 1, "TWELVE CHARS"), FatImageError);
  EXPECT_EQ(media::find_diskette_geometry("2.88M"), nullptr);
}

// A first name byte of 0xE5 marks a deleted entry in FAT, so the file must still be found and read
// by the name it was given.
TEST(FatImageWriter, NameStartingWithByteE5IsNotTakenForDeleted) {
  test_support::ScratchDirectory scratch;
  FatImageWriter writer(*media::find_diskette_geometry("1.44M"), 1);
  const std::string name = "\xE5T.TXT";  // σT.TXT in code page 437
  writer.add_file(name, test_support::bytes_of("sigma"), DATE, TIME);
  media_test::MountedImage mounted(writer.bytes());
  ASSERT_TRUE(mounted.mount());
  EXPECT_EQ(media_test::read_whole(*mounted.volume, mounted.entry(name)).bytes, test_support::bytes_of("sigma"));
  const fs::path image = scratch / "e5.img";
  test_support::write_file(image, writer.bytes());
  // fsck.fat also reads the image, again with -n so that nothing is written.
  test_support::run_image_tool({"fsck.fat", "-n", image.string()});
}

}  // namespace
