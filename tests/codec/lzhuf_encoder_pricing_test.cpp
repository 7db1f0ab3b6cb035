// The optimal parse prices symbols with the code lengths the symbol writer
// reports. Those must be what the symbols really cost, through tree
// rebuilds, or the parse optimises the wrong thing.
#include <gtest/gtest.h>

#include <random>

#include "codec/lzhuf_symbol_writer.h"

namespace {

using pinstall::SYMBOL_COUNT;

TEST(LzhufSymbolWriterTest, ReportedCodeLengthsAreWhatSymbolsCost) {
  std::vector<std::uint8_t> packed;
  pellarc::LzhufSymbolWriter writer(packed);
  std::array<std::uint16_t, SYMBOL_COUNT> lengths;
  std::mt19937 generator(3);
  std::uint64_t bits = 0;
  // Past the first two rebuilds, with a skewed mix so that codes differ in length.
  for (int n = 0; n < 70000; ++n) {
    writer.current_code_lengths(lengths);
    if (n % 5000 == 0) {
      // The leaves of a full binary tree: the Kraft sum is exactly 1.
      std::uint64_t kraft = 0;
      for (const std::uint16_t length : lengths) {
        ASSERT_LE(length, 48u);
        kraft += std::uint64_t{1} << (48 - length);
      }
      EXPECT_EQ(kraft, std::uint64_t{1} << 48) << "after " << n << " symbols";
    }
    const auto r = static_cast<std::uint32_t>(generator());
    const unsigned symbol = (r % SYMBOL_COUNT) & ((r >> 9) % SYMBOL_COUNT);
    if (symbol < pinstall::FIRST_MATCH_SYMBOL) {
      bits += lengths[symbol];
      writer.put_literal(static_cast<std::uint8_t>(symbol));
    } else {
      const unsigned distance = (r >> 20) % pinstall::RING_SIZE;
      bits += lengths[symbol] + pellarc::distance_code_length(distance);
      writer.put_match(symbol - pinstall::FIRST_MATCH_SYMBOL + pinstall::MIN_MATCH, distance);
    }
  }
  writer.finish();
  EXPECT_EQ(packed.size(), (bits + 7) / 8);
}

}  // namespace
