// Stored data lent in place by the volume reader: a block that lies whole
// in one volume is lent (from the next volume when it starts exactly at a
// cut), a block across a cut is left to read_archive, which assembles it,
// and a volume file cut short is still reported by read_archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <vector>

#include "archive_fixtures.h"
#include "platform/disk_files.h"

namespace archive_test {
namespace {

using namespace pinstall;

constexpr std::uint32_t BLOCK = 16384;

class ReadInPlaceTest : public ArchiveTest {
 protected:
  // Writes the archive, cut after `first_length` bytes when that is not 0,
  // opens it and reads the first entry's records.
  void open_at_first_data(const Bytes& archive, std::size_t first_length) {
    std::filesystem::remove(scratch / "PRODUCT.PLC");
    std::filesystem::remove(scratch / "PRODUCT.002");
    pellarc::VolumeCut cut;
    if (first_length != 0) cut.file_lengths = {first_length};
    pellarc::write_volumes(scratch / "PRODUCT.PLC", pellarc::cut_volumes(archive, cut));
    open_archive(scratch / "PRODUCT.PLC");
    read_blocks(ENTRY_RECORDS_SIZE + CHUNK_HEADER_SIZE);
  }
};

struct StoredRead {
  Bytes data;
  std::vector<std::uint32_t> assembled;  // indexes of the blocks that were not lent
};

// `length` bytes in blocks as the stored copy takes them: lent when the
// reader can, else through read_archive, from where the reader left off.
StoredRead read_stored(std::uint32_t length) {
  StoredRead read;
  for (std::uint32_t index = 0; length > 0; ++index) {
    const auto block = static_cast<std::uint16_t>(std::min(length, BLOCK));
    const std::uint32_t before = tell_stream(state.archive_file);
    const std::span<const std::uint8_t> lent = read_archive_in_place(block);
    if (lent.empty()) {
      EXPECT_EQ(tell_stream(state.archive_file), before) << "nothing read for block " << index;
      Bytes assembled(block);
      read_archive(assembled.data(), block, 1);
      read.data.insert(read.data.end(), assembled.begin(), assembled.end());
      read.assembled.push_back(index);
    } else {
      EXPECT_EQ(lent.size(), block);
      read.data.insert(read.data.end(), lent.begin(), lent.end());
    }
    length -= block;
  }
  return read;
}

TEST_F(ReadInPlaceTest, BlocksInOneVolumeAreLentAndBlocksAcrossACutAreAssembled) {
  const pellarc::ArchiveSpec blueprint =
      sample_spec({stored_entry("BIG.DAT", pattern(40000)), stored_entry("NEXT.DAT", pattern(100, 3))});
  const Bytes archive = pellarc::build_archive(blueprint);
  const std::size_t data_start =
      pellarc::first_entry_offset(NOTES_FORMAT_VERSION) + ENTRY_RECORDS_SIZE + CHUNK_HEADER_SIZE;
  struct Case {
    std::size_t first_length;  // 0: one volume
    std::vector<std::uint32_t> assembled;
  };
  const Case cases[] = {
      {0, {}},
      {data_start + 1, {0}},
      {data_start + BLOCK, {}},  // the second block starts the second volume
      {data_start + BLOCK + 1, {1}},
      {data_start + 40000 - 1, {2}},
      {data_start + 40000 + 10, {}},  // in the next entry's records
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first_length);
    test_support::start_fresh_run();
    open_at_first_data(archive, c.first_length);
    const StoredRead read = read_stored(40000);
    EXPECT_EQ(read.data, blueprint.entries[0].data);
    EXPECT_EQ(read.assembled, c.assembled);
    EXPECT_EQ(read_entry().data, blueprint.entries[1].data);
    EXPECT_EQ(state.volume_number, c.first_length == 0 ? 1 : 2);
  }
}

// The file is shorter than it was measured: nothing is lent, and
// read_archive ends the run as for any read that yields nothing.
TEST_F(ReadInPlaceTest, AVolumeFileCutShortIsReportedByReadArchive) {
  const Bytes archive = pellarc::build_archive(sample_spec({stored_entry("BIG.DAT", pattern(40000))}));
  open_at_first_data(archive, 0);
  const std::uint32_t data_start = tell_stream(state.archive_file);
  std::filesystem::resize_file(scratch / "PRODUCT.PLC", data_start + 100);
  EXPECT_TRUE(read_archive_in_place(BLOCK).empty());
  EXPECT_EQ(tell_stream(state.archive_file), data_start);
  EXPECT_TRUE(ends_with_error(1, 22, [] {
    Bytes block(BLOCK);
    read_archive(block.data(), BLOCK, 1);
  }));
}

}  // namespace
}  // namespace archive_test
