// The adaptive tree shared by the decoder and the encoder: its structure
// must stay sound through updates and rebuilds, and the rebuild must come
// exactly when the root weight reaches 0x8000.
#include <gtest/gtest.h>

#include <random>

#include "codec/lzhuf_tree.h"

namespace {

using namespace pinstall;

// Everything decoding and encoding rely on: ordered weights, sums, links
// both ways, siblings at an even index and the next, every symbol a leaf.
void expect_sound(const AdaptiveTree& tree) {
  ASSERT_EQ(tree.node_weight[NODE_COUNT], 0xFFFF);
  ASSERT_EQ(tree.node_parent[ROOT_NODE], ABOVE_ROOT);
  for (unsigned i = 0; i + 1 < NODE_COUNT; ++i)
    ASSERT_LE(tree.node_weight[i], tree.node_weight[i + 1]) << "node " << i;
  for (unsigned i = 0; i < NODE_COUNT; ++i) {
    const unsigned child = tree.node_child[i];
    if (child >= NODE_COUNT) {
      ASSERT_EQ(tree.node_parent[child], i) << "leaf " << i;
      continue;
    }
    ASSERT_EQ(child % 2, 0u) << "node " << i;
    ASSERT_EQ(tree.node_parent[child], i);
    ASSERT_EQ(tree.node_parent[child + 1], i);
    ASSERT_EQ(tree.node_weight[i], tree.node_weight[child] + tree.node_weight[child + 1]) << "node " << i;
  }
  for (unsigned s = 0; s < SYMBOL_COUNT; ++s)
    ASSERT_EQ(tree.node_child[tree.node_parent[NODE_COUNT + s]], NODE_COUNT + s) << "symbol " << s;
}

unsigned leaf_weight_halves(const AdaptiveTree& tree) {
  unsigned sum = 0;
  for (unsigned i = 0; i < NODE_COUNT; ++i)
    if (tree.node_child[i] >= NODE_COUNT) sum += (tree.node_weight[i] + 1u) / 2;
  return sum;
}

TEST(LzhufTreeTest, RebuildsInsideTheUpdateOfSymbol32485) {
  AdaptiveTree tree;
  init_tree(tree);
  expect_sound(tree);
  EXPECT_EQ(tree.node_weight[ROOT_NODE], SYMBOL_COUNT);

  // A skewed stream: a few symbols take most of the weight, so the
  // rebuilt tree is deep and unbalanced.
  std::mt19937 generator(7);
  auto next_symbol = [&]() -> unsigned {
    const auto r = static_cast<unsigned>(generator() % 100);
    return r < 60 ? r % 4 : (r < 90 ? 256 + r % 28 : static_cast<unsigned>(generator() % SYMBOL_COUNT));
  };
  for (unsigned n = 1; n <= 32484; ++n) update_tree(tree, next_symbol());
  EXPECT_EQ(tree.node_weight[ROOT_NODE], REBUILD_WEIGHT);
  expect_sound(tree);

  const unsigned halved = leaf_weight_halves(tree);
  update_tree(tree, next_symbol());  // symbol 32,485
  EXPECT_EQ(tree.node_weight[ROOT_NODE], halved + 1);
  expect_sound(tree);

  // Two more rebuilds on the way, all sound.
  for (unsigned n = 0; n < 70000; ++n) {
    update_tree(tree, next_symbol());
    if (n % 5000 == 0) expect_sound(tree);
  }
  expect_sound(tree);
}

}  // namespace
