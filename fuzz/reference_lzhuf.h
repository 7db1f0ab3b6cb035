// A second LZHUF decoder, written plainly from the algorithm's description
// and sharing no code with the installer's: one bit at a time from a 16-bit
// buffer, the tree in three arrays, a 4,096-byte ring. Slow and obvious on
// purpose; the fuzz target decodes every input with both and compares the
// bytes, the counts and how many packed bytes each took.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The reference is the oracle, not code under test, so covering its
// branches is no goal of the fuzzer: its functions are left out of the
// coverage instrumentation, which made the fuzz target about a sixth
// faster. The sanitizers still check them.
#define REFERENCE_UNTRACED __attribute__((no_sanitize("coverage")))

namespace reference_lzhuf {

inline constexpr unsigned SYMBOLS = 284;  // 256 literals, 28 match lengths 3..30
inline constexpr unsigned NODES = 2 * SYMBOLS - 1;  // 567
inline constexpr unsigned ROOT = NODES - 1;
inline constexpr unsigned RING = 4096;
inline constexpr unsigned RING_START = RING - 30;

class Decoder {
 public:
  REFERENCE_UNTRACED Decoder() { ring_.fill(0); }

  // Decodes one entry; the ring's last 30 places carry over to the next.
  // Appends every produced byte (a last match runs whole) and returns the
  // count; `taken` is how many packed bytes were read.
  REFERENCE_UNTRACED
  std::uint32_t decode(std::span<const std::uint8_t> packed, std::uint32_t unpacked_size,
                       std::vector<std::uint8_t>& out, std::size_t& taken) {
    packed_ = packed;
    taken_ = 0;
    bit_buffer_ = 0;
    bit_count_ = 0;
    std::uint32_t produced = 0;
    if (unpacked_size != 0) {
      start_tree();
      for (unsigned i = 0; i < RING_START; ++i) ring_[i] = ' ';
      unsigned position = RING_START;
      while (produced < unpacked_size) {
        const unsigned symbol = decode_symbol();
        if (symbol < 256) {
          out.push_back(static_cast<std::uint8_t>(symbol));
          ring_[position] = static_cast<std::uint8_t>(symbol);
          position = (position + 1) % RING;
          produced += 1;
        } else {
          const unsigned from = (position + RING - decode_position() - 1) % RING;
          const unsigned length = symbol - 253;
          for (unsigned k = 0; k < length; ++k) {
            const std::uint8_t byte = ring_[(from + k) % RING];
            out.push_back(byte);
            ring_[position] = byte;
            position = (position + 1) % RING;
          }
          produced += length;
        }
      }
    }
    taken = taken_;
    return produced;
  }

 private:
  REFERENCE_UNTRACED unsigned read_bit() {
    refill();
    const unsigned bit = bit_buffer_ >> 15;
    bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ << 1);
    --bit_count_;
    return bit;
  }

  REFERENCE_UNTRACED unsigned read_8_bits() {
    refill();
    const unsigned bits = bit_buffer_ >> 8;
    bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ << 8);
    bit_count_ -= 8;
    return bits;
  }

  REFERENCE_UNTRACED void refill() {
    while (bit_count_ <= 8) {
      const unsigned byte = taken_ < packed_.size() ? packed_[taken_++] : 0;
      bit_buffer_ = static_cast<std::uint16_t>(bit_buffer_ | (byte << (8 - bit_count_)));
      bit_count_ += 8;
    }
  }

  REFERENCE_UNTRACED void start_tree() {
    for (unsigned s = 0; s < SYMBOLS; ++s) {
      weight_[s] = 1;
      child_[s] = s + NODES;
      parent_[s + NODES] = s;
    }
    for (unsigned j = SYMBOLS, i = 0; j < NODES; ++j, i += 2) {
      weight_[j] = weight_[i] + weight_[i + 1];
      child_[j] = i;
      parent_[i] = parent_[i + 1] = j;
    }
    weight_[NODES] = 0xFFFF;
    parent_[ROOT] = 0;
  }

  REFERENCE_UNTRACED void rebuild() {
    unsigned j = 0;
    for (unsigned i = 0; i < NODES; ++i) {
      if (child_[i] >= NODES) {
        weight_[j] = (weight_[i] + 1) / 2;
        child_[j] = child_[i];
        ++j;
      }
    }
    for (unsigned i = 0, k; j < NODES; i += 2, ++j) {
      const unsigned f = weight_[i] + weight_[i + 1];
      for (k = j - 1; f < weight_[k]; --k) {
      }
      ++k;
      for (unsigned m = j; m > k; --m) {
        weight_[m] = weight_[m - 1];
        child_[m] = child_[m - 1];
      }
      weight_[k] = f;
      child_[k] = i;
    }
    for (unsigned i = 0; i < NODES; ++i) {
      const unsigned k = child_[i];
      parent_[k] = i;
      if (k < NODES) parent_[k + 1] = i;
    }
  }

  REFERENCE_UNTRACED void update(unsigned symbol) {
    if (weight_[ROOT] == 0x8000) rebuild();
    unsigned c = parent_[symbol + NODES];
    do {
      const unsigned k = ++weight_[c];
      if (k > weight_[c + 1]) {
        unsigned l = c + 1;
        while (k > weight_[l + 1]) ++l;
        weight_[c] = weight_[l];
        weight_[l] = k;
        const unsigned i = child_[c];
        parent_[i] = l;
        if (i < NODES) parent_[i + 1] = l;
        const unsigned j = child_[l];
        child_[l] = i;
        parent_[j] = c;
        if (j < NODES) parent_[j + 1] = c;
        child_[c] = j;
        c = l;
      }
      c = parent_[c];
    } while (c != 0);
  }

  REFERENCE_UNTRACED unsigned decode_symbol() {
    unsigned c = child_[ROOT];
    while (c < NODES) c = child_[c + read_bit()];
    const unsigned symbol = c - NODES;
    update(symbol);
    return symbol;
  }

  // The upper six bits of a distance have a prefix code of 3 to 8 bits,
  // assigned in increasing order of value, shorter codes first.
  REFERENCE_UNTRACED unsigned decode_position() {
    static constexpr struct {
      unsigned first_index, first_value, length;
    } CODES[] = {{0x00, 0, 3}, {0x20, 1, 4}, {0x50, 4, 5}, {0x90, 12, 6}, {0xC0, 24, 7}, {0xF0, 48, 8}};
    unsigned i = read_8_bits();
    unsigned code = 0;
    while (code + 1 < std::size(CODES) && i >= CODES[code + 1].first_index) ++code;
    const unsigned length = CODES[code].length;
    const unsigned upper = CODES[code].first_value + ((i - CODES[code].first_index) >> (8 - length));
    for (unsigned n = length - 2; n > 0; --n) i = 2 * i + read_bit();
    return upper * 64 + (i & 63);
  }

  std::span<const std::uint8_t> packed_;
  std::size_t taken_ = 0;
  std::uint16_t bit_buffer_ = 0;
  unsigned bit_count_ = 0;
  std::array<unsigned, NODES + 1> weight_{};
  std::array<unsigned, NODES> child_{};
  std::array<unsigned, NODES + SYMBOLS> parent_{};
  std::array<std::uint8_t, RING> ring_{};
};

}  // namespace reference_lzhuf
