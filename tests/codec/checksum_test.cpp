/*
 * Checks the 16-bit checksum three ways: fixed table entries, known results for short inputs, and
 * chaining. Each known input is run both through `crc_block` from `CRC_INITIAL` and byte by byte
 * through `crc_update`, which works on the shared `state.running_crc`. Blocks fed one after
 * another, each starting from the previous result, must give the checksum of the whole. Appending
 * the checksum to its data must bring the result to zero.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/installer_state.h"
#include "codec/checksum.h"
#include "extract/running_crc.h"
#include "support/test_support.h"

namespace {

using pinstall::crc_block;
using pinstall::CRC_INITIAL;

class ChecksumTest : public ::testing::Test {
 protected:
  // A fresh run before each test, since `CheckValues` leaves its last result in the shared
  // `state.running_crc`.
  void SetUp() override { test_support::start_fresh_run(); }
};

TEST_F(ChecksumTest, TableEntries) {
  EXPECT_EQ(pinstall::crc_table[0], 0x0000);
  EXPECT_EQ(pinstall::crc_table[1], 0x1189);
  EXPECT_EQ(pinstall::crc_table[128], 0x8408);
  EXPECT_EQ(pinstall::crc_table[255], 0x0F78);
}

TEST_F(ChecksumTest, CheckValues) {
  const struct {
    std::vector<std::uint8_t> bytes;
    std::uint16_t crc;
  } cases[] = {
      {test_support::bytes_of("123456789"), 0x6F91},
      {test_support::bytes_of("abc"), 0x61DA},
      {{0x00}, 0x0F87},
      {{}, 0xFFFF},
  };
  // The empty case expects 0xFFFF, the start value handed back unchanged because no byte is folded
  // in.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    EXPECT_EQ(crc_block(CRC_INITIAL, c.bytes.data(), c.bytes.size()), c.crc);
    // The one-byte step on the running register gives the same value.
    pinstall::state.running_crc = CRC_INITIAL;
    for (std::uint8_t byte : c.bytes) pinstall::crc_update(byte);
    EXPECT_EQ(pinstall::state.running_crc, c.crc);
  }
}

TEST_F(ChecksumTest, BlocksChainAndResidueIsZero) {
  std::vector<std::uint8_t> data = test_support::bytes_of("The quick brown fox jumps over the lazy dog");
  const std::uint16_t whole = crc_block(CRC_INITIAL, data.data(), data.size());
  // Splitting after 10 bytes and passing the first block's result in as the second block's start
  // must give the same value as one call over all of it.
  EXPECT_EQ(crc_block(crc_block(CRC_INITIAL, data.data(), 10), data.data() + 10, data.size() - 10), whole);
  // The checksum appended low byte first makes the whole come to zero.
  data.push_back(static_cast<std::uint8_t>(whole & 0xFF));
  data.push_back(static_cast<std::uint8_t>(whole >> 8));
  EXPECT_EQ(crc_block(CRC_INITIAL, data.data(), data.size()), 0x0000);
}

}  // namespace
