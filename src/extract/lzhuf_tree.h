// The adaptive Huffman tree of LZHUF over the 284 symbols (256 literal
// bytes and the match lengths 3 to 30): built fresh for every entry,
// updated after every symbol, rebuilt with halved weights when the root
// weight reaches 0x8000. The decoder and the archive tool's encoder must
// change the tree identically, so this is the one definition of it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "extract/lzhuf_format.h"

namespace pinstall {

// Sentinel weights behind the last node: above every real weight, so a
// search for heavier nodes always ends, and enough of them that the search
// may look 15 places ahead of any node without a bounds test.
inline constexpr unsigned WEIGHT_SENTINELS = 16;
inline constexpr std::uint16_t SENTINEL_WEIGHT = 0xFFFF;

struct AdaptiveTree {
  // Weights of nodes 0..566, never decreasing from one index to the next;
  // entries from 567 on are sentinels.
  std::array<std::uint16_t, NODE_COUNT + WEIGHT_SENTINELS> node_weight;
  // Internal node: index of its first child (the second is the next index).
  // Leaf: NODE_COUNT + its symbol.
  std::array<std::uint16_t, NODE_COUNT> node_child;
  // 0..566: the parent of each node (the root's is 0);
  // NODE_COUNT + s: the node that is the leaf of symbol s.
  std::array<std::uint16_t, NODE_COUNT + SYMBOL_COUNT> node_parent;
};

inline void init_tree(AdaptiveTree& tree) {
  for (unsigned s = 0; s < SYMBOL_COUNT; ++s) {
    tree.node_weight[s] = 1;
    tree.node_child[s] = static_cast<std::uint16_t>(s + NODE_COUNT);
    tree.node_parent[s + NODE_COUNT] = static_cast<std::uint16_t>(s);
  }
  for (unsigned j = SYMBOL_COUNT; j < NODE_COUNT; ++j) {
    const unsigned i = 2 * (j - SYMBOL_COUNT);
    tree.node_weight[j] = static_cast<std::uint16_t>(tree.node_weight[i] + tree.node_weight[i + 1]);
    tree.node_child[j] = static_cast<std::uint16_t>(i);
    tree.node_parent[i] = tree.node_parent[i + 1] = static_cast<std::uint16_t>(j);
  }
  std::fill(tree.node_weight.begin() + NODE_COUNT, tree.node_weight.end(), SENTINEL_WEIGHT);
  tree.node_parent[ROOT_NODE] = 0;
}

inline void rebuild_tree(AdaptiveTree& tree) {
  // Gather the leaves at the bottom in their present order, halving their
  // weights (an odd weight keeps the larger half, so none becomes 0).
  unsigned j = 0;
  for (unsigned i = 0; i < NODE_COUNT; ++i) {
    if (tree.node_child[i] >= NODE_COUNT) {
      tree.node_weight[j] = static_cast<std::uint16_t>((tree.node_weight[i] + 1) / 2);
      tree.node_child[j] = tree.node_child[i];
      ++j;
    }
  }
  // Pair nodes 0,1 then 2,3 ... into new internal nodes, each inserted
  // behind every node of equal or smaller weight to keep the order.
  for (j = SYMBOL_COUNT; j < NODE_COUNT; ++j) {
    const unsigned i = 2 * (j - SYMBOL_COUNT);
    const auto weight = static_cast<std::uint16_t>(tree.node_weight[i] + tree.node_weight[i + 1]);
    unsigned k = j - 1;
    while (weight < tree.node_weight[k]) --k;
    ++k;
    std::copy_backward(tree.node_weight.begin() + k, tree.node_weight.begin() + j,
                       tree.node_weight.begin() + j + 1);
    std::copy_backward(tree.node_child.begin() + k, tree.node_child.begin() + j,
                       tree.node_child.begin() + j + 1);
    tree.node_weight[k] = weight;
    tree.node_child[k] = static_cast<std::uint16_t>(i);
  }
  for (unsigned i = 0; i < NODE_COUNT; ++i) {
    const unsigned k = tree.node_child[i];
    tree.node_parent[k] = static_cast<std::uint16_t>(i);
    if (k < NODE_COUNT) tree.node_parent[k + 1] = static_cast<std::uint16_t>(i);
  }
}

// The last node at or behind `c` + 1 whose weight is below `k`, the new
// weight of node c. The weights behind c never decrease and the sentinels
// end every search. Most runs of equal weights are short, so the next 15
// weights are counted at once, without branches; longer runs (all leaves
// start at 1, and rare symbols stay low) are searched by galloping: steps
// of 1, 2, 4 ... until a weight of at least k, then halving back.
inline unsigned last_lighter_node(const AdaptiveTree& tree, unsigned c, unsigned k) {
  constexpr unsigned NEAR = WEIGHT_SENTINELS - 1;
  unsigned lighter_near = 0;
  for (unsigned i = 1; i <= NEAR; ++i) lighter_near += tree.node_weight[c + i] < k ? 1u : 0u;
  if (lighter_near < NEAR) return c + lighter_near;

  unsigned lighter = c + NEAR;  // known to weigh less than k
  unsigned step = 1;
  unsigned heavier;  // weighs at least k
  for (;;) {
    heavier = lighter + step;
    if (heavier >= NODE_COUNT) {
      heavier = NODE_COUNT;  // the sentinel
      break;
    }
    if (tree.node_weight[heavier] >= k) break;
    lighter = heavier;
    step *= 2;
  }
  while (heavier - lighter > 1) {
    const unsigned middle = (lighter + heavier) / 2;
    if (tree.node_weight[middle] < k) {
      lighter = middle;
    } else {
      heavier = middle;
    }
  }
  return lighter;
}

// Node c has just reached weight k and outweighs its right neighbour: it
// changes places with the last node still lighter than k (never passing an
// equal weight), taking its subtree along. Returns c's new index.
inline unsigned move_node_up(AdaptiveTree& tree, unsigned c, std::uint16_t k) {
  const unsigned l = last_lighter_node(tree, c, k);
  tree.node_weight[c] = tree.node_weight[l];
  tree.node_weight[l] = k;

  const unsigned i = tree.node_child[c];
  tree.node_parent[i] = static_cast<std::uint16_t>(l);
  if (i < NODE_COUNT) tree.node_parent[i + 1] = static_cast<std::uint16_t>(l);

  const unsigned j = tree.node_child[l];
  tree.node_child[l] = static_cast<std::uint16_t>(i);
  tree.node_parent[j] = static_cast<std::uint16_t>(c);
  if (j < NODE_COUNT) tree.node_parent[j + 1] = static_cast<std::uint16_t>(c);
  tree.node_child[c] = static_cast<std::uint16_t>(j);
  return l;
}

// Adds 1 to the weight of node c and of every node above it.
inline void count_up_from(AdaptiveTree& tree, unsigned c) {
  do {
    const auto k = static_cast<std::uint16_t>(tree.node_weight[c] + 1);
    tree.node_weight[c] = k;
    if (k > tree.node_weight[c + 1]) c = move_node_up(tree, c, k);
    c = tree.node_parent[c];
  } while (c != 0);  // the root's parent
}

// Counts one more occurrence of `symbol`, from its leaf up to the root.
inline void update_tree(AdaptiveTree& tree, unsigned symbol) {
  if (tree.node_weight[ROOT_NODE] == REBUILD_WEIGHT) rebuild_tree(tree);
  count_up_from(tree, tree.node_parent[symbol + NODE_COUNT]);
}

}  // namespace pinstall
