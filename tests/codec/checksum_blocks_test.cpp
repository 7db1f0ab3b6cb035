// The checksum's block form against its one-byte step: every length around
// the block form's folding steps, every alignment, several starting values,
// and blocks chained.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "codec/checksum.h"
#include "support/test_support.h"

namespace {

using pinstall::crc_block;
using pinstall::crc_step;

std::uint16_t crc_by_steps(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = crc_step(crc, bytes[i]);
  return crc;
}

TEST(ChecksumBlocksTest, BlockFormEqualsTheStepEverywhere) {
  test_support::start_fresh_run();
  std::mt19937 generator(5);
  std::vector<std::uint8_t> data(70000);
  for (auto& byte : data) byte = static_cast<std::uint8_t>(generator());
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 300; ++n) lengths.push_back(n);
  for (std::size_t n : {1023u, 1024u, 16383u, 16384u, 16385u, 65536u + 17u}) lengths.push_back(n);
  for (const std::uint16_t initial : {std::uint16_t{0xFFFF}, std::uint16_t{0}, std::uint16_t{0x1D0F}}) {
    for (std::size_t offset = 0; offset < 16; ++offset) {
      for (const std::size_t length : lengths) {
        ASSERT_EQ(crc_block(initial, data.data() + offset, length), crc_by_steps(initial, data.data() + offset, length))
            << "length " << length << ", offset " << offset << ", start " << initial;
      }
    }
  }
  // Chained blocks of uneven sizes give the checksum of the whole.
  std::uint16_t chained = pinstall::CRC_INITIAL;
  for (std::size_t at = 0, size = 1; at < data.size(); at += size, size = size * 3 + 7) {
    const std::size_t block = std::min(size, data.size() - at);
    chained = crc_block(chained, data.data() + at, block);
  }
  EXPECT_EQ(chained, crc_by_steps(pinstall::CRC_INITIAL, data.data(), data.size()));
}

}  // namespace
