// The decoder's buffered writer into state.output_file: when it writes,
// how much, and what a failed write does. Writes are observed through the
// file's size after every byte.
#include <gtest/gtest.h>

#include "common/installer_state.h"
#include "extract/decoder.h"
#include "platform/disk_files.h"
#include "support/test_support.h"

namespace {

using pinstall::state;

class OutputBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
  void TearDown() override { pinstall::close_all_streams(); }

  test_support::ScratchDirectory scratch_;
};

bool screen_shows(const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (test_support::screen_line(row).find(text) != std::string::npos) return true;
  return false;
}

// Entries written one after another through the same buffer: each must
// come out whole and alone, so the buffer is empty again after each.
TEST_F(OutputBufferTest, WritesFullBlocksAndTheEntrysLastByte) {
  struct Write {
    std::size_t during_byte;  // index of the byte whose call wrote
    std::uintmax_t size;
    bool operator==(const Write&) const = default;
  };
  const struct {
    std::uint32_t entry_size;
    std::vector<Write> writes;
  } cases[] = {
      {16384, {{16383, 16384}}},
      {16385, {{16383, 16384}, {16384, 1}}},
      {1, {{0, 1}}},
      {40000, {{16383, 16384}, {32767, 16384}, {39999, 7232}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry_size);
    const auto path = scratch_ / ("entry" + std::to_string(c.entry_size));
    state.output_file = pinstall::open_stream(path.c_str(), "wb");
    ASSERT_NE(state.output_file, nullptr);

    std::vector<Write> writes;
    std::uintmax_t size = 0;
    for (std::uint32_t i = 0; i < c.entry_size; ++i) {
      pinstall::write_output_byte(static_cast<std::uint8_t>(i * 7), c.entry_size);
      const std::uintmax_t now = std::filesystem::file_size(path);
      if (now != size) writes.push_back({i, now - size});
      size = now;
    }
    pinstall::close_stream(state.output_file);
    EXPECT_EQ(writes, c.writes);

    const auto written = test_support::read_file(path);
    ASSERT_EQ(written.size(), c.entry_size);
    for (std::uint32_t i = 0; i < c.entry_size; ++i) ASSERT_EQ(written[i], static_cast<std::uint8_t>(i * 7));
  }
}

TEST_F(OutputBufferTest, ShortWriteEndsTheRunWithError2At3) {
  state.output_file = pinstall::open_stream("/dev/full", "wb");
  ASSERT_NE(state.output_file, nullptr);
  EXPECT_EQ(test_support::run_until_exit([] { pinstall::write_output_byte('x', 1); }), 0);
  EXPECT_TRUE(screen_shows("that you encountered error #2 at position 3"));
}

}  // namespace
