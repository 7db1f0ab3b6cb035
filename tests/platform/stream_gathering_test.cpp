// A stream that gathers its writes into larger host writes: every byte
// reaches the file, in order, by the time it is flushed or closed; its
// position counts the gathered bytes; and a write the host refuses is
// still reported, by whichever call makes it.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "support/test_support.h"

using namespace pinstall;

namespace {

class StreamGatheringTest : public ScratchDriveC {};

std::vector<std::uint8_t> block_of(std::size_t size, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return bytes;
}

// Blocks of 16 KiB and odd sizes, many more than the gathering buffer holds.
TEST_F(StreamGatheringTest, EveryByteArrivesInOrderByTheFlush) {
  Stream* stream = open_stream("C:\\BIG.DAT", "wb");
  ASSERT_NE(stream, nullptr);
  gather_stream_writes(stream);
  std::vector<std::uint8_t> expected;
  std::size_t held_back = 0;
  for (int n = 0; n < 60; ++n) {
    const auto block = block_of(n % 7 == 0 ? 1000 + n : 16384, static_cast<std::uint8_t>(n));
    ASSERT_EQ(write_stream(block.data(), block.size(), stream), block.size());
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(tell_stream(stream), expected.size());
    held_back = std::max<std::size_t>(held_back, expected.size() - std::filesystem::file_size(scratch / "BIG.DAT"));
  }
  EXPECT_GT(held_back, 0u) << "the writes were gathered";
  EXPECT_EQ(flush_stream(stream), 0);
  EXPECT_EQ(test_support::read_file(scratch / "BIG.DAT"), expected);

  // More after the flush, then the close writes the rest.
  const auto tail = block_of(5000, 9);
  ASSERT_EQ(write_stream(tail.data(), tail.size(), stream), tail.size());
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(close_stream(stream), 0);
  EXPECT_EQ(test_support::read_file(scratch / "BIG.DAT"), expected);
}

// /dev/full takes nothing: the gathered bytes fail when they are written,
// whether a later write, the flush or the close writes them.
TEST_F(StreamGatheringTest, ARefusedWriteIsReported) {
  const auto block = block_of(16384, 1);
  Stream* stream = open_stream("/dev/full", "wb");
  ASSERT_NE(stream, nullptr);
  gather_stream_writes(stream);
  EXPECT_EQ(write_stream(block.data(), block.size(), stream), block.size());
  EXPECT_EQ(flush_stream(stream), -1);
  EXPECT_EQ(close_stream(stream), -1);

  stream = open_stream("/dev/full", "wb");
  ASSERT_NE(stream, nullptr);
  gather_stream_writes(stream);
  std::size_t written = block.size();
  for (int n = 0; n < 64 && written == block.size(); ++n) written = write_stream(block.data(), block.size(), stream);
  EXPECT_EQ(written, 0u) << "a write that needs the buffer written first fails with it";
  EXPECT_EQ(close_stream(stream), -1);

  stream = open_stream("/dev/full", "wb");
  ASSERT_NE(stream, nullptr);
  gather_stream_writes(stream);
  EXPECT_EQ(write_stream(block.data(), block.size(), stream), block.size());
  EXPECT_EQ(close_stream(stream), -1);
}

// Only one stream gathers at a time; another one meanwhile writes at once.
TEST_F(StreamGatheringTest, OneStreamAtATime) {
  Stream* first = open_stream("C:\\ONE.DAT", "wb");
  Stream* second = open_stream("C:\\TWO.DAT", "wb");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const auto block = block_of(16384, 3);
  gather_stream_writes(first);
  ASSERT_EQ(write_stream(block.data(), block.size(), first), block.size());
  gather_stream_writes(second);
  ASSERT_EQ(write_stream(block.data(), block.size(), second), block.size());
  EXPECT_EQ(std::filesystem::file_size(scratch / "TWO.DAT"), block.size());
  EXPECT_EQ(close_stream(first), 0);
  EXPECT_EQ(close_stream(second), 0);
  EXPECT_EQ(test_support::read_file(scratch / "ONE.DAT"), block);
}

}  // namespace
