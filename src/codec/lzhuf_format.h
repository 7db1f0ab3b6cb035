// The parameters of the installer's LZHUF variant (4,096-byte ring, matches
// of 3 to 30 bytes, 284 symbols) and the fixed prefix code of the upper six
// bits of a match distance. Shared by the decoder and the archive tool's
// encoder so that both read one definition of the format.
#pragma once

#include <array>
#include <cstdint>

namespace pinstall {

inline constexpr unsigned RING_SIZE = 4096;  // positions are 12 bits
inline constexpr unsigned MAX_MATCH = 30;
inline constexpr unsigned MIN_MATCH = 3;  // threshold 2, plus one
inline constexpr unsigned RING_START = RING_SIZE - MAX_MATCH;  // 4,066: first write position
inline constexpr std::uint8_t RING_FILL = 0x20;  // positions below RING_START start as spaces
inline constexpr unsigned FIRST_MATCH_SYMBOL = 256;  // 0..255 literals, then lengths 3..30
inline constexpr unsigned SYMBOL_COUNT = FIRST_MATCH_SYMBOL + MAX_MATCH - MIN_MATCH + 1;
inline constexpr unsigned NODE_COUNT = 2 * SYMBOL_COUNT - 1;
inline constexpr unsigned ROOT_NODE = NODE_COUNT - 1;
inline constexpr std::uint16_t REBUILD_WEIGHT = 0x8000;
inline constexpr unsigned POSITION_LOW_BITS = 6;  // sent as plain bits behind the prefix code

static_assert(SYMBOL_COUNT == 284 && NODE_COUNT == 567 && RING_START == 4066);

// How many upper distance values (0..63) have a prefix code of each length.
// Codes are handed out counting upward from all zeros, shorter codes first.
struct PositionCodeGroup {
  std::uint8_t code_length;
  std::uint8_t value_count;
};
inline constexpr std::array<PositionCodeGroup, 6> POSITION_CODE_GROUPS{{
    {3, 1}, {4, 3}, {5, 8}, {6, 12}, {7, 24}, {8, 16}}};

struct PositionCodeTables {
  // Decoding, by the next 8 bits of input: the upper value whose code they
  // begin with, and that code's length.
  std::array<std::uint8_t, 256> position_upper{};
  std::array<std::uint8_t, 256> position_code_length{};
  // Encoding, by upper value: the code left-aligned in 8 bits, and its length.
  std::array<std::uint8_t, 64> upper_code{};
  std::array<std::uint8_t, 64> upper_code_length{};
};

constexpr PositionCodeTables build_position_code_tables() {
  PositionCodeTables tables;
  unsigned index = 0;
  unsigned value = 0;
  for (const PositionCodeGroup group : POSITION_CODE_GROUPS) {
    for (unsigned n = 0; n < group.value_count; ++n, ++value) {
      tables.upper_code[value] = static_cast<std::uint8_t>(index);
      tables.upper_code_length[value] = group.code_length;
      // A code of length L is the prefix of 2^(8 - L) consecutive indexes.
      for (unsigned k = 0; k < (1u << (8 - group.code_length)); ++k, ++index) {
        tables.position_upper[index] = static_cast<std::uint8_t>(value);
        tables.position_code_length[index] = group.code_length;
      }
    }
  }
  // The groups must fill both tables exactly; a wrong group fails the build.
  if (index != 256 || value != 64) throw "position code groups do not fill 8 bits";
  return tables;
}

inline constexpr PositionCodeTables POSITION_CODE = build_position_code_tables();

}  // namespace pinstall
