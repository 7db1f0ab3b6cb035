// The archive writer, checked through the installer's reader: what the
// writer builds is what the reader finds.
#include <gtest/gtest.h>

#include "archive/elf_image.h"
#include "archive_fixtures.h"
#include "codec/checksum.h"
#include "platform/disk_files.h"

namespace archive_test {
namespace {

using namespace pinstall;

class ArchiveWriterTest : public ArchiveTest {};

// Three entries with different shapes: a 3000-byte file, an empty file, and a 2048-byte file in
// two levels of subdirectory with its own time and date.
TEST_F(ArchiveWriterTest, ReaderFindsEveryRecordWithItsDerivedValues) {
  pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("README.TXT", pattern(3000, 1)),
                                           stored_entry("EMPTY.DAT", {}),
                                           stored_entry("PROG.EXE", pattern(2048, 2))});
  blueprint.entries[0].subdirectory_1 = "DOCS";
  blueprint.entries[2].subdirectory_1 = "BIN";
  blueprint.entries[2].subdirectory_2 = "X86";
  blueprint.entries[2].file_time = 0x7A3C;
  blueprint.entries[2].file_date = 0x1C2F;
  const Bytes archive = pellarc::build_archive(blueprint);
  pellarc::write_bytes(scratch / "PRODUCT.PLC", archive);

  open_archive(scratch / "PRODUCT.PLC");
  EXPECT_EQ(state.header.format_version, 5);
  EXPECT_EQ(state.header.entry_count, 3);
  EXPECT_EQ(state.product.product_name.view(), "Sample Product");
  // 3000 + 0 + 2048 = 5048.
  EXPECT_EQ(state.product.total_size, 5048u);
  // 3000 rounds up to 3072 under the smaller cluster size and to 4096 under the larger. 2048 is a
  // multiple of both, and the empty file takes no space.
  EXPECT_EQ(state.product.space_needed_small_clusters, 3072u + 0 + 2048);
  EXPECT_EQ(state.product.space_needed_large_clusters, 4096u + 0 + 2048);
  // An archive written as one file records no volume count, and the largest signed 32-bit value as
  // its volume size.
  EXPECT_EQ(state.product.volume_count, 0);
  EXPECT_EQ(state.product.volume_size, 0x7FFFFFFF);
  EXPECT_EQ(state.notes.product_code.view(), "SMP");

  for (const pellarc::EntrySpec& expected : blueprint.entries) {
    SCOPED_TRACE(expected.name);
    const std::uint32_t offset = tell_stream(state.archive_file);
    const EntryRead entry = read_entry();
    EXPECT_EQ(entry.header.name.view(), expected.name);
    // The two records before the chunk header take 69 bytes, so the chunk starts 69 bytes after
    // the entry.
    EXPECT_EQ(entry.header.chunk_offset, offset + 69);
    // packed_size counts the 10-byte chunk header as well as the data: the empty entry has
    // packed_size 10.
    EXPECT_EQ(entry.header.packed_size, 10 + expected.data.size());
    EXPECT_EQ(entry.header.unpacked_size, expected.data.size());
    EXPECT_EQ(entry.header.method, METHOD_STORED);
    EXPECT_EQ(entry.info.file_time, expected.file_time);
    EXPECT_EQ(entry.info.file_date, expected.file_date);
    EXPECT_EQ(entry.info.checksum, crc_block(CRC_INITIAL, expected.data.data(), expected.data.size()));
    EXPECT_EQ(entry.info.subdirectory_1.view(), expected.subdirectory_1);
    EXPECT_EQ(entry.info.subdirectory_2.view(), expected.subdirectory_2);
    EXPECT_EQ(entry.chunk.magic, CHUNK_MAGIC);
    EXPECT_EQ(entry.chunk.unpacked_size, expected.data.size());
    EXPECT_EQ(entry.chunk.method, METHOD_STORED);
    EXPECT_EQ(entry.data, expected.data);
  }
  EXPECT_EQ(tell_stream(state.archive_file), archive.size());  // nothing after the last entry
}

TEST_F(ArchiveWriterTest, FormatVersionFourHasNoNotes) {
  pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("A.TXT", pattern(10))});
  blueprint.format_version = 4;
  pellarc::write_bytes(scratch / "OLD.PLC", pellarc::build_archive(blueprint));

  open_archive(scratch / "OLD.PLC");
  // Without the notes record the first entry starts right after the product info, at byte 333.
  // read_entry finds it there.
  EXPECT_EQ(tell_stream(state.archive_file), 333u);
  EXPECT_TRUE(state.notes.product_code.empty());
  EXPECT_EQ(read_entry().data, pattern(10));
}

// The overrides replace the stored method, checksum, payload and chunk fields. unpacked_size still
// comes from the 100 data bytes, and packed_size is 10 + 3 = 13 from the payload.
TEST_F(ArchiveWriterTest, OverridesMakeDamagedEntries) {
  pellarc::EntrySpec damaged = stored_entry("BAD.BIN", pattern(100));
  damaged.method = METHOD_LZHUF;
  damaged.stored_checksum = 0x1234;
  damaged.packed_payload = Bytes{1, 2, 3};
  damaged.chunk_magic = std::array<char, 4>{'C', 'U', 'N', 'X'};
  damaged.chunk_method = 7;
  pellarc::write_bytes(scratch / "BAD.PLC", pellarc::build_archive(sample_spec({damaged})));

  open_archive(scratch / "BAD.PLC");
  const EntryRead entry = read_entry();
  EXPECT_EQ(entry.header.method, METHOD_LZHUF);
  EXPECT_EQ(entry.header.unpacked_size, 100u);
  EXPECT_EQ(entry.header.packed_size, 13u);
  EXPECT_EQ(entry.info.checksum, 0x1234);
  EXPECT_EQ(entry.chunk.magic, (std::array<char, 4>{'C', 'U', 'N', 'X'}));
  EXPECT_EQ(entry.chunk.method, 7);
  EXPECT_EQ(entry.data, (Bytes{1, 2, 3}));
}

TEST_F(ArchiveWriterTest, VolumesCutBehindAnImageAreFoundAndReadWhole) {
  const pellarc::ArchiveSpec blueprint =
      sample_spec({stored_entry("ONE.DAT", pattern(1500, 3)), stored_entry("TWO.DAT", pattern(900, 4))});
  pellarc::VolumeCut cut;
  cut.image = pellarc::mz_stub(1000);
  cut.volume_size = 1024;
  const std::vector<Bytes> volumes = pellarc::cut_volumes(pellarc::build_archive(blueprint), cut);
  // 1000 + 493 + 158 + 2400 = 4051 bytes. Three full 1024-byte volumes hold 3072 of them, and the
  // fourth holds the remaining 979.
  ASSERT_EQ(volumes.size(), 4u);  // 1000 + 493 + 2 * 79 + 2400 bytes
  for (std::size_t i = 0; i + 1 < volumes.size(); ++i) EXPECT_EQ(volumes[i].size(), 1024u);
  EXPECT_LE(volumes.back().size(), 1024u);

  const auto paths = pellarc::write_volumes(scratch / "INSTALL.EXE", volumes);
  // The fourth volume's name replaces the first name's last three characters with 004.
  EXPECT_EQ(paths[3], scratch / "INSTALL.004");

  open_archive(scratch / "INSTALL.EXE");
  // The reader skips the 1000-byte image. It then reads ONE.DAT in blocks and TWO.DAT through the
  // byte reader across the volume boundaries, and ends on volume 4.
  EXPECT_EQ(state.archive_start, 1000u);
  EXPECT_EQ(state.product.volume_count, 4);
  EXPECT_EQ(state.product.volume_size, 1024);
  EXPECT_EQ(read_entry().data, blueprint.entries[0].data);
  EXPECT_EQ(read_entry(true).data, blueprint.entries[1].data);
  EXPECT_EQ(state.volume_number, 4);
}

TEST(ArchiveWriter, VolumeNamesReplaceTheLastThreeCharacters) {
  struct Case {
    const char* first;
    int number;
    const char* expected;
  };
  // "X.Y" is exactly three characters long, so all of it is replaced and only "255" remains.
  for (const Case& c : {Case{"A:\\INSTALL.EXE", 2, "A:\\INSTALL.002"}, Case{"PRODUCT.PLC", 3, "PRODUCT.003"},
                        Case{"game.run", 12, "game.012"}, Case{"X.Y", 255, "255"}}) {
    EXPECT_EQ(pellarc::volume_file_name(c.first, c.number), c.expected);
  }
  // A name shorter than three characters has nothing to replace and throws.
  EXPECT_THROW(pellarc::volume_file_name("AB", 2), std::invalid_argument);
}

TEST(ArchiveWriter, ProgramImagesMeasureAsTheirLength) {
  for (std::uint32_t length : {6u, 511u, 512u, 513u, 1024u, 70000u}) {
    const Bytes image = pellarc::mz_stub(length);
    EXPECT_EQ(image.size(), length);
    EXPECT_EQ(mz_image_length(image.data()), length);
    // In the MZ header, the word at offset 2 gives the bytes used in the last 512-byte page. A
    // length that is a multiple of 512 stores 0 there, because the last page is full.
    if (length % 512 == 0) {
      EXPECT_EQ(load_u16(image.data() + 2), 0) << length;
    }
  }
  // Both ELF classes must report the 4000 bytes the stub was built with.
  for (int bits : {32, 64}) {
    const Bytes image = pellarc::elf_stub(4000, bits);
    std::uint32_t length = 0;
    EXPECT_TRUE(elf_image_length(image.data(), image.size(), length)) << bits;
    EXPECT_EQ(length, 4000u);
  }
}

}  // namespace
}  // namespace archive_test
