// The adaptive Huffman tree of LZHUF over the 284 symbols (256 literal
// bytes and the match lengths 3 to 30): built fresh for every entry,
// updated after every symbol, rebuilt with halved weights when the root
// weight reaches 0x8000. The decoder and the archive tool's encoder must
// change the tree identically, so this is the one definition of it.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "codec/lzhuf_format.h"

namespace pinstall {

// Sentinel weights behind the last node: above every real weight, so a
// search for heavier nodes always ends. The search looks LOOK_AHEAD places
// ahead of any node that can move without a bounds test.
inline constexpr std::uint16_t SENTINEL_WEIGHT = 0xFFFF;
inline constexpr unsigned LOOK_AHEAD = 16;

// Places above the root: the root's parent is the first, the parent of each
// is the next, and the last is its own parent. A count that climbs a fixed
// number of parent links goes on past the root through them without effect:
// each has a weight of its own, from 0 up, so that no climb waits for
// another to have counted there, and a sentinel weight behind it, so that
// it never moves.
inline constexpr unsigned PLACES_ABOVE_ROOT = 8;
inline constexpr unsigned ABOVE_ROOT = NODE_COUNT + SYMBOL_COUNT;  // the first of them
inline constexpr unsigned TREE_SLOTS = ABOVE_ROOT + 2 * PLACES_ABOVE_ROOT;
static_assert(NODE_COUNT + LOOK_AHEAD <= ABOVE_ROOT, "a look ahead meets only nodes and sentinels");

struct AdaptiveTree {
  // Weights of nodes 0..566, never decreasing from one index to the next;
  // entries from 567 on are sentinels, but for the places above the root.
  std::array<std::uint16_t, TREE_SLOTS> node_weight;
  // Internal node: index of its first child (the second is the next index).
  // Leaf: NODE_COUNT + its symbol.
  std::array<std::uint16_t, NODE_COUNT> node_child;
  // 0..566: the parent of each node (the root's is ABOVE_ROOT);
  // NODE_COUNT + s: the node that is the leaf of symbol s;
  // from ABOVE_ROOT on: the places above the root.
  std::array<std::uint16_t, TREE_SLOTS> node_parent;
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
  tree.node_parent[ROOT_NODE] = ABOVE_ROOT;
  for (unsigned place = ABOVE_ROOT; place < TREE_SLOTS; place += 2) {
    tree.node_weight[place] = 0;
    tree.node_parent[place] = static_cast<std::uint16_t>(place + 2 < TREE_SLOTS ? place + 2 : place);
  }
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

// How many of the 16 nodes behind node c weigh the same as c; as the
// weights behind c never decrease, those are the first ones, and 16 means
// the run may go on further. Each weight is compared with its neighbour's,
// so nothing waits for c's own weight to be loaded and spread first.
inline unsigned equal_nodes_ahead(const AdaptiveTree& tree, unsigned c) {
  static_assert(LOOK_AHEAD == 16);
#if defined(__SSE2__)
  // Eight weights as the compiler's own vector type: kept in that form from
  // load to compare to pack, gcc keeps them in registers.
  using Weights8 = short __attribute__((vector_size(16)));
  const std::uint16_t* from = tree.node_weight.data() + c;
  const auto eight_at = [](const std::uint16_t* at) {
    Weights8 weights;
    std::memcpy(&weights, at, sizeof weights);
    return weights;
  };
  const Weights8 same_low = eight_at(from) == eight_at(from + 1);
  const Weights8 same_high = eight_at(from + 8) == eight_at(from + 9);
  // Bit i: node c + i weighs as much as node c + i + 1. The run of c's
  // weight is the ones from bit 0 up; bit 16 stops a run of all 16.
  const auto same = static_cast<unsigned>(__builtin_ia32_pmovmskb128(__builtin_ia32_packsswb128(same_low, same_high)));
  return static_cast<unsigned>(__builtin_ctz(same ^ ((2u << LOOK_AHEAD) - 1)));
#else
  unsigned same = 0;
  while (same < LOOK_AHEAD && tree.node_weight[c + same + 1] == tree.node_weight[c]) ++same;
  return same;
#endif
}

// The last node of the run of equal weights that begins at node x. Most
// runs are short and found at once; longer ones (all leaves start at 1,
// and rare symbols stay low) take a few more looks, the sentinels ending
// every run.
inline unsigned last_of_equal_weight(const AdaptiveTree& tree, unsigned x) {
  unsigned more;
  do {
    more = equal_nodes_ahead(tree, x);
    x += more;
  } while (more == LOOK_AHEAD);
  return x;
}

// Nodes c and l (c <= l) change places, each taking its subtree along;
// node c has just reached weight k and goes to l. With l = c nothing moves
// and c only gets its new weight, so callers need not test first. A child
// pair's second parent link is written without a test: for a leaf, whose
// content has no second child, the first link is written twice.
inline void exchange_nodes(AdaptiveTree& tree, unsigned c, unsigned l, std::uint16_t k) {
  tree.node_weight[c] = tree.node_weight[l];
  tree.node_weight[l] = k;

  const unsigned i = tree.node_child[c];
  const unsigned j = tree.node_child[l];
  tree.node_parent[i] = static_cast<std::uint16_t>(l);
  tree.node_parent[i + (i < NODE_COUNT ? 1u : 0u)] = static_cast<std::uint16_t>(l);
  tree.node_child[l] = static_cast<std::uint16_t>(i);
  tree.node_parent[j] = static_cast<std::uint16_t>(c);
  tree.node_parent[j + (j < NODE_COUNT ? 1u : 0u)] = static_cast<std::uint16_t>(c);
  tree.node_child[c] = static_cast<std::uint16_t>(j);
}

// Node c has just reached weight k and outweighs its right neighbour: it
// changes places with the last node still lighter than k (never passing an
// equal weight). The weights never decrease, so that neighbour weighs
// k - 1, and the node sought ends its run. Returns c's new index.
inline unsigned move_node_up(AdaptiveTree& tree, unsigned c, std::uint16_t k) {
  const unsigned l = last_of_equal_weight(tree, c + 1);
  exchange_nodes(tree, c, l, k);
  return l;
}

// Adds 1 to the weight of node c and of every node above it.
inline void count_up_from(AdaptiveTree& tree, unsigned c) {
  do {
    const auto k = static_cast<std::uint16_t>(tree.node_weight[c] + 1);
    tree.node_weight[c] = k;
    if (k > tree.node_weight[c + 1]) c = move_node_up(tree, c, k);
    c = tree.node_parent[c];
  } while (c != ABOVE_ROOT);
}

// Counts one more occurrence of `symbol`, from its leaf up to the root.
inline void update_tree(AdaptiveTree& tree, unsigned symbol) {
  if (tree.node_weight[ROOT_NODE] == REBUILD_WEIGHT) rebuild_tree(tree);
  count_up_from(tree, tree.node_parent[symbol + NODE_COUNT]);
}

}  // namespace pinstall
