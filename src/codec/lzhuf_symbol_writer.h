// The coding half of the LZHUF encoder: turns a parse (literals and
// matches) into packed bits. Literals and match lengths go through the same
// adaptive tree the decoder keeps, updated identically after every symbol;
// distances through the fixed prefix code of their upper six bits followed
// by their lower six bits. It also tells the parsers what each symbol and
// distance would cost right now, so they can price their choices.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/lzhuf_format.h"
#include "codec/lzhuf_tree.h"

namespace pellarc {

// Appends bits most significant first; the last byte is padded with zeros.
class LzhufBitWriter {
 public:
  explicit LzhufBitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  // `count` is 0 to 32; only the low `count` bits of `value` are taken.
  void put_bits(std::uint32_t value, unsigned count) {
    pending_ = (pending_ << count) | (value & ((std::uint64_t{1} << count) - 1));
    pending_count_ += count;
    while (pending_count_ >= 8) {
      pending_count_ -= 8;
      out_.push_back(static_cast<std::uint8_t>(pending_ >> pending_count_));
    }
  }
  void flush() {
    if (pending_count_ > 0) put_bits(0, 8 - pending_count_);
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint64_t pending_ = 0;  // fewer than 8 bits are left here between calls
  unsigned pending_count_ = 0;
};

// Bits of the fixed code for a distance 0..4,095: prefix of the upper six
// bits, then the lower six.
inline unsigned distance_code_length(unsigned distance) {
  return pinstall::POSITION_CODE.upper_code_length[distance >> pinstall::POSITION_LOW_BITS] +
         pinstall::POSITION_LOW_BITS;
}

class LzhufSymbolWriter {
 public:
  explicit LzhufSymbolWriter(std::vector<std::uint8_t>& out);

  void put_literal(std::uint8_t byte) { put_symbol(byte); }
  // `length` 3..30; the decoder copies from its write position - distance - 1.
  void put_match(unsigned length, unsigned distance);
  // Pads the last byte; call once at the end.
  void finish() { bits_.flush(); }

  // Bits each of the 284 symbols would take if it came next: the depth of
  // its leaf in the tree as it stands.
  void current_code_lengths(std::array<std::uint16_t, pinstall::SYMBOL_COUNT>& lengths) const;
  // The tree as it stands, for parsers that price from its weights.
  const pinstall::AdaptiveTree& tree() const { return tree_; }

 private:
  void put_symbol(unsigned symbol);

  pinstall::AdaptiveTree tree_;
  LzhufBitWriter bits_;
};

}  // namespace pellarc
