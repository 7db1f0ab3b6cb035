// The installed files' checksum: the table built once at start-up and the
// one-byte step applied to every byte an entry produces.
#include "extract/checksum.h"

#include "common/installer_state.h"

namespace pinstall {

namespace {
constexpr std::uint16_t REFLECTED_POLYNOMIAL = 0x8408;  // 0x1021, bit-reversed
}

std::array<std::uint16_t, 256> crc_table{};

void init_crc_table() {
  for (unsigned i = 0; i < crc_table.size(); ++i) {
    unsigned value = i;
    for (int bit = 0; bit < 8; ++bit)
      value = (value & 1) != 0 ? (value >> 1) ^ REFLECTED_POLYNOMIAL : value >> 1;
    crc_table[i] = static_cast<std::uint16_t>(value);
  }
}

void crc_update(std::uint8_t byte) { state.running_crc = crc_step(state.running_crc, byte); }

std::uint16_t crc_block(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) crc = crc_step(crc, bytes[i]);
  return crc;
}

}  // namespace pinstall
