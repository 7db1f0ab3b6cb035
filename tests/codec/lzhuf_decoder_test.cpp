// The decoding core on hand-made streams whose output was worked out from
// the algorithm, not by the encoder, plus the rules around the stream:
// progress calls, cut data, matches past the end, the ring tail.
#include <gtest/gtest.h>

#include "codec/checksum.h"
#include "support/lzhuf_test_helpers.h"
#include "codec/lzhuf_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using lzhuf_test::decode;

class LzhufDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
};

// Packs a string of '0' and '1' (blanks ignored) most significant bit
// first, the last byte padded with zeros.
Bytes bits(const std::string& text) {
  Bytes packed;
  unsigned used = 0;
  for (char c : text) {
    if (c == ' ') continue;
    if (used % 8 == 0) packed.push_back(0);
    if (c == '1') packed.back() = static_cast<std::uint8_t>(packed.back() | (0x80 >> (used % 8)));
    ++used;
  }
  return packed;
}

// In the fresh tree symbols 56..283 have 8-bit codes equal to symbol - 56
// and symbols 0..55 9-bit codes: 0xE4 + symbol / 2, then symbol mod 2.
// Counting a symbol here only swaps its leaf with the leaf of symbol 283,
// so the other symbols keep their codes. A distance below 64 is the 3-bit
// prefix 000, then its 6 bits.
TEST_F(LzhufDecoderTest, HandMadeStreams) {
  const struct {
    const char* what;
    Bytes packed;
    std::uint32_t unpacked_size;
    Bytes expected;
  } cases[] = {
      {"one literal 'A' (65)", bits("00001001"), 1, {'A'}},
      {"literal 0, nine bits", bits("11100100 0"), 1, {0x00}},
      // Copies from position 4,065, a space, then from its own output.
      {"first symbol 256 (length 3) at distance 0", bits("11001000 000 000000"), 3, Bytes(3, ' ')},
      {"'A', then 258 (length 5) at distance 0", bits("00001001 11001010 000 000000"), 6, Bytes(6, 'A')},
      {"283 (length 30) at distance 29", bits("11100011 000 011101"), 30, Bytes(30, ' ')},
      {"'x' (120), 'y', then 257 (length 4) at distance 1",
       bits("01000000 01000001 11001001 000 000001"), 6, {'x', 'y', 'x', 'y', 'x', 'y'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decoded = decode(c.packed, c.unpacked_size);
    EXPECT_EQ(decoded.bytes, c.expected);
    EXPECT_EQ(decoded.packed_taken, c.packed.size());
  }
}

// decode_position alone: the first 8 bits select the prefix length, the
// bits after them complete the low six bits. A marker byte follows to show
// that exactly the code's bits were taken.
TEST_F(LzhufDecoderTest, DistanceCodes) {
  const struct {
    const char* code;
    unsigned distance;
  } cases[] = {
      {"000 000000", 0},        {"000 111111", 63},       // indexes 0x00..0x1F, one more bit
      {"0010 000000", 64},      {"0100 111111", 255},     // upper 1, upper 3
      {"01010 000000", 256},    {"10001 111111", 767},    // upper 4, upper 11
      {"100100 000000", 768},   {"101111 111111", 1535},  // upper 12, upper 23
      {"1100000 000000", 1536}, {"1110111 111111", 3071}, // upper 24, upper 47
      {"11110000 000000", 3072},                          // indexes 0xF0..0xFF, six more bits
      {"11110101 101010", 3434}, {"11111111 111111", 4095},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Bytes packed = bits(std::string(c.code) + "10110011");
    pinstall::LzhufDecoderState decoder{};
    pinstall::MemoryByteSource source{packed};
    decoder.packed_left = static_cast<std::uint32_t>(packed.size());
    EXPECT_EQ(pinstall::decode_position(decoder, source), c.distance);
    EXPECT_EQ(pinstall::read_8_bits(decoder, source), 0xB3u);
  }
}

TEST_F(LzhufDecoderTest, PositionTablesAtGroupEdges) {
  const struct {
    unsigned index, upper, length;
  } cases[] = {{0x00, 0, 3},  {0x1F, 0, 3},  {0x20, 1, 4},  {0x4F, 3, 4},  {0x50, 4, 5},  {0x8F, 11, 5},
               {0x90, 12, 6}, {0xBF, 23, 6}, {0xC0, 24, 7}, {0xEF, 47, 7}, {0xF0, 48, 8}, {0xFF, 63, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(pinstall::POSITION_CODE.position_upper[c.index], c.upper);
    EXPECT_EQ(pinstall::POSITION_CODE.position_code_length[c.index], c.length);
  }
}

TEST_F(LzhufDecoderTest, EmptyEntryReadsNothing) {
  const auto decoded = decode(bits("11001000 000 000000"), 0);
  EXPECT_EQ(decoded.produced, 0u);
  EXPECT_TRUE(decoded.bytes.empty());
  EXPECT_EQ(decoded.packed_taken, 0u);
}

// A first match at distance 4,095 copies from positions 4,066.. before the
// entry has written them: what the previous entry left there, zero at first.
TEST_F(LzhufDecoderTest, RingTailCarriesOverFromThePreviousEntry) {
  const Bytes reach_into_tail = bits("11001000 11111111 111111");  // 256, distance 4,095
  pinstall::LzhufDecoderState decoder{};
  EXPECT_EQ(lzhuf_test::decode_with(decoder, reach_into_tail, 3).bytes, Bytes(3, 0));

  // "xyxyxy" leaves x y x at positions 4,066..4,068.
  lzhuf_test::decode_with(decoder, bits("01000000 01000001 11001001 000 000001"), 6);
  EXPECT_EQ(lzhuf_test::decode_with(decoder, reach_into_tail, 3).bytes, (Bytes{'x', 'y', 'x'}));
}

// The whole last match is produced even past the entry's size.
TEST_F(LzhufDecoderTest, LastMatchIsCopiedWhole) {
  const auto decoded = decode(bits("11100011 000 011101"), 5);  // 283, distance 29
  EXPECT_EQ(decoded.produced, 30u);
  EXPECT_EQ(decoded.bytes.size(), 30u);
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> progress_calls;
void record_progress(std::uint32_t entry_size, std::uint32_t produced) {
  progress_calls.emplace_back(entry_size, produced);
}

TEST_F(LzhufDecoderTest, ProgressAfterFirstSymbolThenEveryKibibyte) {
  // 3,000 bytes without a repeated 3-byte string: all literals. Even
  // positions hold m mod 240, odd ones 0xF0 + m / 240, so no two triples agree.
  Bytes original;
  for (unsigned m = 0; m < 1500; ++m) {
    original.push_back(static_cast<std::uint8_t>(m % 240));
    original.push_back(static_cast<std::uint8_t>(0xF0 + m / 240));
  }
  const Bytes packed = pellarc::lzhuf_encode(original);
  progress_calls.clear();
  const auto decoded = decode(packed, 3000, record_progress);
  ASSERT_EQ(decoded.bytes, original);
  using Call = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(progress_calls, (std::vector<Call>{{3000, 1}, {3000, 1025}, {3000, 2049}}));
}

}  // namespace
