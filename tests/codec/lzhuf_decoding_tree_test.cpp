// The decoder's aids to the adaptive tree (the table of its top levels, the
// places it was read from, and the grandparent links) must describe the
// tree exactly as it stands after every symbol, through leaf moves, moves
// higher up and halving rebuilds.
// A stale aid need not change the bytes at once, so it is checked directly.
#include <gtest/gtest.h>

#include <vector>

#include "codec/lzhuf_decoder.h"
#include "support/lzhuf_test_helpers.h"
#include "codec/lzhuf_encoder.h"

namespace {

using namespace pinstall;

// The node reached from the root by the first `TOP_LEVELS` bits of `prefix`,
// stopping at a leaf, and the bits taken.
TopEntry walk_from_root(const AdaptiveTree& tree, unsigned prefix) {
  unsigned node = ROOT_NODE;
  unsigned depth = 0;
  while (depth < TOP_LEVELS && tree.node_child[node] < NODE_COUNT) {
    node = tree.node_child[node] + ((prefix >> (TOP_LEVELS - 1 - depth)) & 1u);
    ++depth;
  }
  return {static_cast<std::uint16_t>(node), static_cast<std::uint8_t>(depth)};
}

// Where each node above the table's last level stands: its depth and bits.
void expect_places_agree(const LzhufDecodingTree& t, std::size_t symbol_number) {
  std::vector<int> depth(NODE_COUNT, OUTSIDE_TABLE);
  std::vector<int> prefix(NODE_COUNT, 0);
  std::vector<unsigned> level{ROOT_NODE};
  depth[ROOT_NODE] = 0;
  for (unsigned d = 0; d + 1 < TOP_LEVELS; ++d) {
    std::vector<unsigned> next;
    for (const unsigned x : level) {
      const unsigned child = t.tree.node_child[x];
      if (child >= NODE_COUNT) continue;
      for (unsigned bit = 0; bit < 2; ++bit) {
        depth[child + bit] = static_cast<int>(d + 1);
        prefix[child + bit] = 2 * prefix[x] + static_cast<int>(bit);
        next.push_back(child + bit);
      }
    }
    level = next;
  }
  for (unsigned x = 0; x < NODE_COUNT; ++x) {
    ASSERT_EQ(t.table_depth[x], depth[x]) << "node " << x << " after symbol " << symbol_number;
    if (depth[x] != OUTSIDE_TABLE) {
      ASSERT_EQ(t.table_prefix[x], prefix[x]) << "node " << x << " after symbol " << symbol_number;
    }
  }
}

void expect_aids_agree(const LzhufDecodingTree& t, std::size_t symbol_number) {
  const auto& parent = t.tree.node_parent;
  for (unsigned x = 0; x < NODE_COUNT; ++x)
    ASSERT_EQ(t.grandparent[x], offset_of(parent[parent[x]])) << "node " << x << " after symbol " << symbol_number;
  if (t.top_stale) return;  // rebuilt before the next walk
  for (unsigned prefix = 0; prefix < TOP_ENTRIES; ++prefix) {
    const TopEntry expected = walk_from_root(t.tree, prefix);
    ASSERT_EQ(t.top[prefix].node, expected.node) << "prefix " << prefix << " after symbol " << symbol_number;
    ASSERT_EQ(t.top[prefix].depth, expected.depth) << "prefix " << prefix << " after symbol " << symbol_number;
  }
  expect_places_agree(t, symbol_number);
}

TEST(LzhufDecodingTreeTest, TableAndGrandparentsFollowTheTreeThroughEverySymbol) {
  // Skewed text (deep rare leaves, frequent moves near the top) then random
  // bytes (a flat tree of depth 8 and 9), enough for the tree to be halved
  // twice on the way.
  std::vector<std::uint8_t> input;
  std::uint32_t state = 12345;
  for (int i = 0; i < 60000; ++i) {
    state = state * 1103515245u + 12345u;
    const unsigned r = (state >> 16) % 100;
    input.push_back(static_cast<std::uint8_t>(r < 50 ? 'e' : r < 80 ? 'a' + r % 7 : r < 95 ? ' ' : r));
  }
  const std::vector<std::uint8_t> noise = lzhuf_test::random_bytes(40000, 9);
  input.insert(input.end(), noise.begin(), noise.end());
  const std::vector<std::uint8_t> packed = pellarc::lzhuf_encode(input);

  static LzhufDecoderState decoder;
  decoder = LzhufDecoderState{};
  init_decoding_tree(decoder.tree);
  MemoryByteSource source{packed};
  LzhufBitReader<MemoryByteSource> bits(source, decoder.input, static_cast<std::uint32_t>(packed.size()));
  std::size_t produced = 0;
  std::size_t symbols = 0;
  int halvings = 0;
  while (produced < input.size()) {
    const unsigned root_weight = decoder.tree.tree.node_weight[ROOT_NODE];
    const unsigned symbol = decode_symbol(decoder.tree, bits);
    ++symbols;
    if (decoder.tree.tree.node_weight[ROOT_NODE] < root_weight) ++halvings;
    if (symbol < FIRST_MATCH_SYMBOL) {
      ASSERT_EQ(symbol, input[produced]) << "symbol " << symbols;
      produced += 1;
    } else {
      decode_position(bits);
      produced += symbol - FIRST_MATCH_SYMBOL + MIN_MATCH;
    }
    expect_aids_agree(decoder.tree, symbols);
    if (HasFatalFailure()) return;
  }
  EXPECT_GE(halvings, 2);
}

}  // namespace
