// decode_entry as the installer runs it: packed bytes from the archive
// file through the archive reader, the output into the entry's file, the
// checksum in state.running_crc. Entries follow each other in one archive.
#include <gtest/gtest.h>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "codec/checksum.h"
#include "extract/decoder.h"
#include "support/lzhuf_test_helpers.h"
#include "platform/disk_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pinstall::state;
using test_support::read_file;

std::vector<std::uint32_t> progress_sizes;
void record_progress(std::uint32_t entry_size, std::uint32_t) { progress_sizes.push_back(entry_size); }

std::uint16_t crc_of(const Bytes& bytes) {
  return pinstall::crc_block(pinstall::CRC_INITIAL, bytes.data(), bytes.size());
}

class DecodeEntryTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
  void TearDown() override { pinstall::close_all_streams(); }

  // The packed streams one after another, then a 4-byte end marker.
  void open_archive(const std::vector<Bytes>& streams) {
    Bytes archive;
    for (const Bytes& stream : streams) archive.insert(archive.end(), stream.begin(), stream.end());
    archive.insert(archive.end(), {'E', 'N', 'D', '!'});
    test_support::write_file(scratch_ / "archive", archive);
    state.archive_file = pinstall::open_stream((scratch_ / "archive").c_str(), "rb");
    ASSERT_NE(state.archive_file, nullptr);
    state.volume_end = static_cast<std::uint32_t>(archive.size());
  }

  // Decodes one entry into its own file; returns the file's bytes.
  Bytes decode_into_file(const std::string& name, std::uint32_t unpacked_size, std::uint32_t packed_length) {
    const auto path = scratch_ / name;
    state.output_file = pinstall::open_stream(path.c_str(), "wb");
    EXPECT_NE(state.output_file, nullptr);
    pinstall::decode_entry(unpacked_size, packed_length);
    pinstall::close_stream(state.output_file);
    return read_file(path);
  }

  // The archive must stand exactly at the marker, nothing held back.
  void expect_at_end_marker() {
    std::array<char, 4> marker{};
    pinstall::read_archive(marker.data(), 1, 4);
    EXPECT_EQ(std::string(marker.data(), 4), "END!");
  }

  test_support::ScratchDirectory scratch_;
};

TEST_F(DecodeEntryTest, EntriesInARowTakeExactlyTheirPackedBytes) {
  const char* names[] = {"lowent200k", "empty", "abc", "repeat40000"};
  std::vector<Bytes> packed, originals;
  for (const char* name : names) {
    packed.push_back(read_file(lzhuf_test::vector_path(std::string(name) + ".lz30")));
    originals.push_back(read_file(lzhuf_test::vector_path(std::string(name) + ".bin")));
  }
  open_archive(packed);
  state.progress_callback = record_progress;

  for (std::size_t i = 0; i < packed.size(); ++i) {
    SCOPED_TRACE(names[i]);
    progress_sizes.clear();
    const auto size = static_cast<std::uint32_t>(originals[i].size());
    const auto packed_length = static_cast<std::uint32_t>(packed[i].size());
    EXPECT_TRUE(decode_into_file(names[i], size, packed_length) == originals[i]);
    EXPECT_EQ(state.running_crc, crc_of(originals[i]));
    EXPECT_EQ(progress_sizes, std::vector<std::uint32_t>((size + 1023) / 1024, size));
  }
  expect_at_end_marker();
}

// A damaged entry whose last match runs past its end: the file gets the
// entry's size, the checksum every byte produced, and the next entry's
// file none of the surplus.
TEST_F(DecodeEntryTest, SurplusOfALastMatchNeverReachesTheNextFile) {
  const Bytes thirty_spaces = read_file(lzhuf_test::vector_path("spaces30.lz30"));
  const Bytes abc = read_file(lzhuf_test::vector_path("abc.lz30"));
  open_archive({thirty_spaces, abc});

  EXPECT_EQ(decode_into_file("damaged", 7, static_cast<std::uint32_t>(thirty_spaces.size())), Bytes(7, ' '));
  EXPECT_EQ(state.running_crc, crc_of(Bytes(30, ' ')));
  EXPECT_EQ(decode_into_file("next", 3, static_cast<std::uint32_t>(abc.size())),
            test_support::bytes_of("abc"));
  EXPECT_EQ(state.running_crc, crc_of(test_support::bytes_of("abc")));
  expect_at_end_marker();
}

}  // namespace
