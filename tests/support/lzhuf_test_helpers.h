// Helpers for the LZHUF tests: decoding from and into memory, the test
// vectors' files, and deterministic inputs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "codec/lzhuf_decoder.h"
#include "support/test_support.h"

namespace lzhuf_test {

struct Decoded {
  std::vector<std::uint8_t> bytes;  // everything the core produced
  std::uint32_t produced = 0;  // the core's result
  std::size_t packed_taken = 0;  // bytes asked of the source
  std::uint32_t packed_left = 0;  // the core's count after decoding
};

// Decodes with `decoder`, which keeps its ring tail from earlier calls.
inline Decoded decode_with(pinstall::LzhufDecoderState& decoder, const std::vector<std::uint8_t>& packed,
                           std::uint32_t unpacked_size, pinstall::LzhufProgress progress = nullptr) {
  Decoded result;
  pinstall::MemoryByteSource source{packed};
  auto sink = [&](std::uint8_t byte) { result.bytes.push_back(byte); };
  result.produced = pinstall::decode_lzhuf(decoder, unpacked_size, static_cast<std::uint32_t>(packed.size()),
                                           source, sink, progress);
  result.packed_taken = source.taken;
  result.packed_left = decoder.packed_left;
  return result;
}

// Decodes with a decoder fresh from program start (ring tail zero).
inline Decoded decode(const std::vector<std::uint8_t>& packed, std::uint32_t unpacked_size,
                      pinstall::LzhufProgress progress = nullptr) {
  static pinstall::LzhufDecoderState decoder;
  decoder = pinstall::LzhufDecoderState{};
  return decode_with(decoder, packed, unpacked_size, progress);
}

inline std::filesystem::path vector_path(const std::string& file) {
  return std::filesystem::path(TEST_DATA_DIR) / "lzhuf" / file;
}

// Bytes from a fixed-seed generator: the same on every host.
inline std::vector<std::uint8_t> random_bytes(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> bytes(count);
  for (auto& byte : bytes) byte = static_cast<std::uint8_t>(generator() >> 24);
  return bytes;
}

}  // namespace lzhuf_test
