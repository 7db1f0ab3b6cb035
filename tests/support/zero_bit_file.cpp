/*
 * Decodes `size` bytes from an empty packed source with a fresh decoder and keeps every byte the
 * core emits, including a match that runs past `size`.
 */
#include "support/zero_bit_file.h"

#include "codec/lzhuf_decoder.h"

namespace test_support {

pellarc::Bytes zero_bit_file(std::uint32_t size) {
  static pinstall::LzhufDecoderState decoder;
  decoder = pinstall::LzhufDecoderState{};
  pellarc::Bytes file;
  pinstall::MemoryByteSource nothing{};
  auto keep = [&](std::uint8_t byte) { file.push_back(byte); };
  pinstall::decode_lzhuf(decoder, size, 0, nothing, keep, nullptr);
  return file;
}

}  // namespace test_support
