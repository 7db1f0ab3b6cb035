// Encoder and decoder together over a table of inputs chosen to reach every
// path: nothing, single bytes, runs at distance 0, matches at every
// distance, tree rebuilds, incompressible and real binary data. Plus damaged
// streams, which must still end.
#include <gtest/gtest.h>

#include <functional>

#include "codec/checksum.h"
#include "support/lzhuf_test_helpers.h"
#include "codec/lzhuf_encoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies of earlier stretches at every distance up to 4,096 back, between
// random literals.
Bytes repeats_at_all_distances(std::size_t size) {
  Bytes bytes = lzhuf_test::random_bytes(4096, 11);
  std::mt19937 generator(12);
  while (bytes.size() < size) {
    const std::size_t distance = 1 + generator() % 4096;
    const std::size_t length = 3 + generator() % 40;
    for (std::size_t k = 0; k < length; ++k) bytes.push_back(bytes[bytes.size() - distance]);
    bytes.push_back(static_cast<std::uint8_t>(generator()));
  }
  bytes.resize(size);
  return bytes;
}

Bytes own_program_start(std::size_t size) {
  Bytes bytes = test_support::read_file("/proc/self/exe");
  if (bytes.size() > size) bytes.resize(size);
  return bytes;
}

TEST(LzhufRoundTripTest, TableOfInputs) {
  const struct {
    const char* what;
    std::function<Bytes()> make;
  } cases[] = {
      {"empty", [] { return Bytes{}; }},
      {"one byte", [] { return Bytes{0x7F}; }},
      {"abc", [] { return test_support::bytes_of("abc"); }},
      {"30 spaces", [] { return Bytes(30, ' '); }},
      {"spaces then other bytes", [] { return test_support::bytes_of(std::string(5000, ' ') + "end"); }},
      {"long run at distance 0", [] { return Bytes(100000, 0xAA); }},
      {"repeats at every distance", [] { return repeats_at_all_distances(200000); }},
      {"random, rebuilds the tree", [] { return lzhuf_test::random_bytes(40000, 1); }},
      {"16,384 random bytes", [] { return lzhuf_test::random_bytes(16384, 2); }},
      {"16,385 random bytes", [] { return lzhuf_test::random_bytes(16385, 3); }},
      {"this test program, first 300 KB", [] { return own_program_start(300 * 1024); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes original = c.make();
    const Bytes packed = pellarc::lzhuf_encode(original);
    const auto decoded = lzhuf_test::decode(packed, static_cast<std::uint32_t>(original.size()));
    EXPECT_TRUE(decoded.bytes == original);
    EXPECT_EQ(decoded.produced, original.size());
    EXPECT_EQ(decoded.packed_taken, packed.size());
  }
}

// Cut data decodes zero bits to the full size, ends, and fails the checksum.
TEST(LzhufRoundTripTest, TruncatedStreamEndsWithWrongChecksum) {
  pinstall::init_crc_table();
  const Bytes original = test_support::read_file(lzhuf_test::vector_path("lowent200k.bin"));
  Bytes packed = test_support::read_file(lzhuf_test::vector_path("lowent200k.lz30"));
  for (const std::size_t keep : {packed.size() / 2, std::size_t{1}, std::size_t{0}}) {
    SCOPED_TRACE(keep);
    packed.resize(keep);
    const auto decoded = lzhuf_test::decode(packed, static_cast<std::uint32_t>(original.size()));
    EXPECT_GE(decoded.produced, original.size());
    EXPECT_LT(decoded.produced, original.size() + pinstall::MAX_MATCH);
    EXPECT_EQ(decoded.packed_taken, keep);
    EXPECT_NE(pinstall::crc_block(pinstall::CRC_INITIAL, decoded.bytes.data(), original.size()),
              pinstall::crc_block(pinstall::CRC_INITIAL, original.data(), original.size()));
  }
}

}  // namespace
