// The reference streams packed outside this project: the decoder must
// restore each byte for byte, taking exactly its packed bytes, and the
// encoder's own stream of each original must decode back.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "codec/checksum.h"
#include "support/lzhuf_test_helpers.h"
#include "codec/lzhuf_encoder.h"

namespace {

using lzhuf_test::vector_path;
using test_support::read_file;

struct Vector {
  std::string name;
  std::uint32_t unpacked_size;
  std::uint32_t packed_size;
  std::uint16_t crc;
};

std::vector<Vector> read_manifest() {
  std::ifstream manifest(vector_path("MANIFEST.tsv"));
  std::vector<Vector> vectors;
  std::string line;
  std::getline(manifest, line);  // header
  while (std::getline(manifest, line)) {
    std::istringstream fields(line);
    Vector v{};
    std::string crc;
    fields >> v.name >> v.unpacked_size >> v.packed_size >> crc;
    v.crc = static_cast<std::uint16_t>(std::stoul(crc, nullptr, 16));
    vectors.push_back(v);
  }
  return vectors;
}

class LzhufVectorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::start_fresh_run();
    vectors_ = read_manifest();
    ASSERT_EQ(vectors_.size(), 10u);
  }
  std::vector<Vector> vectors_;
};

TEST_F(LzhufVectorsTest, DecodesEveryReferenceStream) {
  for (const Vector& v : vectors_) {
    SCOPED_TRACE(v.name);
    const auto packed = read_file(vector_path(v.name + ".lz30"));
    const auto original = read_file(vector_path(v.name + ".bin"));
    ASSERT_EQ(packed.size(), v.packed_size);
    ASSERT_EQ(original.size(), v.unpacked_size);

    const auto decoded = lzhuf_test::decode(packed, v.unpacked_size);
    EXPECT_EQ(decoded.produced, v.unpacked_size);
    EXPECT_TRUE(decoded.bytes == original);
    EXPECT_EQ(pinstall::crc_block(pinstall::CRC_INITIAL, decoded.bytes.data(), decoded.bytes.size()), v.crc);
    EXPECT_EQ(decoded.packed_taken, v.packed_size);
    EXPECT_EQ(decoded.packed_left, 0u);
  }
}

TEST_F(LzhufVectorsTest, EncoderStreamsOfTheOriginalsDecodeBack) {
  for (const Vector& v : vectors_) {
    SCOPED_TRACE(v.name);
    const auto original = read_file(vector_path(v.name + ".bin"));
    const auto packed = pellarc::lzhuf_encode(original);
    const auto decoded = lzhuf_test::decode(packed, v.unpacked_size);
    EXPECT_TRUE(decoded.bytes == original);
    EXPECT_EQ(decoded.packed_taken, packed.size());
  }
}

// Where no other parse exists (no input, or no repeated bytes), the encoder's
// bits must be the reference encoder's bits.
TEST_F(LzhufVectorsTest, EncoderMatchesReferenceWhereTheParseIsForced) {
  for (const char* name : {"empty", "one_byte", "abc", "spaces3"}) {
    SCOPED_TRACE(name);
    const auto original = read_file(vector_path(std::string(name) + ".bin"));
    EXPECT_EQ(pellarc::lzhuf_encode(original), read_file(vector_path(std::string(name) + ".lz30")));
  }
}

}  // namespace
