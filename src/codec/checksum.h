// The 16-bit checksum of every installed file: CRC-16/MCRF4XX (polynomial
// 0x1021 reflected as 0x8408, initial 0xFFFF, no final XOR), table-driven.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pinstall {

inline constexpr std::uint16_t CRC_INITIAL = 0xFFFF;

extern std::array<std::uint16_t, 256> crc_table;

void init_crc_table();

// One step of the register.
inline std::uint16_t crc_step(std::uint16_t crc, std::uint8_t byte) {
  return static_cast<std::uint16_t>(crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8));
}
// The checksum of a block, continuing from `crc`.
std::uint16_t crc_block(std::uint16_t crc, const std::uint8_t* bytes, std::size_t count);

}  // namespace pinstall
