// The decoding tables of the distance prefix code, built by their rule, for
// the benchmark's own decoders (which share nothing with the installer's):
// by the next 8 bits of input, the upper six bits of the distance and the
// length of their code.
#pragma once

#include <cstdint>

namespace bench {

// Codes counted upward from zero, shorter first; lengths 3 to 8 for 1, 3,
// 8, 12, 24 and 16 values.
inline void make_classic_position_tables(std::uint8_t (&upper)[256], std::uint8_t (&code_length)[256]) {
  const unsigned lengths[] = {3, 4, 5, 6, 7, 8};
  const unsigned counts[] = {1, 3, 8, 12, 24, 16};
  unsigned index = 0, value = 0;
  for (unsigned g = 0; g < 6; ++g) {
    for (unsigned v = 0; v < counts[g]; ++v, ++value) {
      for (unsigned k = 0; k < (1u << (8 - lengths[g])); ++k, ++index) {
        upper[index] = static_cast<std::uint8_t>(value);
        code_length[index] = static_cast<std::uint8_t>(lengths[g]);
      }
    }
  }
}

}  // namespace bench
