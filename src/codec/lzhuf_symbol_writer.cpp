#include "codec/lzhuf_symbol_writer.h"

#include <algorithm>

namespace pellarc {

using pinstall::NODE_COUNT;
using pinstall::ROOT_NODE;

LzhufSymbolWriter::LzhufSymbolWriter(std::vector<std::uint8_t>& out) : bits_(out) {
  pinstall::init_tree(tree_);
}

// Sends the path from the root to the symbol's leaf, then counts the symbol
// exactly as the decoder will after reading it.
void LzhufSymbolWriter::put_symbol(unsigned symbol) {
  // Siblings sit at an even index and the next one: the odd one is the 1
  // branch. The walk goes leaf to root, so the bits come out reversed.
  std::array<std::uint8_t, NODE_COUNT> path_bits;
  unsigned depth = 0;
  for (unsigned node = tree_.node_parent[symbol + NODE_COUNT]; node != ROOT_NODE;
       node = tree_.node_parent[node])
    path_bits[depth++] = static_cast<std::uint8_t>(node & 1);
  while (depth > 0) {
    const unsigned count = std::min(depth, 32u);
    std::uint32_t code = 0;
    for (unsigned k = 0; k < count; ++k) code = (code << 1) | path_bits[--depth];
    bits_.put_bits(code, count);
  }
  pinstall::update_tree(tree_, symbol);
}

void LzhufSymbolWriter::put_match(unsigned length, unsigned distance) {
  put_symbol(pinstall::FIRST_MATCH_SYMBOL + length - pinstall::MIN_MATCH);
  const unsigned upper = distance >> pinstall::POSITION_LOW_BITS;
  const unsigned prefix_length = pinstall::POSITION_CODE.upper_code_length[upper];
  // upper_code holds the prefix left-aligned in 8 bits.
  bits_.put_bits(pinstall::POSITION_CODE.upper_code[upper] >> (8 - prefix_length), prefix_length);
  bits_.put_bits(distance, pinstall::POSITION_LOW_BITS);
}

void LzhufSymbolWriter::current_code_lengths(std::array<std::uint16_t, pinstall::SYMBOL_COUNT>& lengths) const {
  // A child always weighs less than its parent and weights rise with the
  // index, so children sit below their parent: one pass downward from the
  // root sees every parent before its children.
  std::array<std::uint16_t, NODE_COUNT> depth;
  depth[ROOT_NODE] = 0;
  for (unsigned node = ROOT_NODE + 1; node-- > 0;) {
    const unsigned child = tree_.node_child[node];
    if (child >= NODE_COUNT) {
      lengths[child - NODE_COUNT] = depth[node];
    } else {
      depth[child] = depth[child + 1] = static_cast<std::uint16_t>(depth[node] + 1);
    }
  }
}

}  // namespace pellarc
