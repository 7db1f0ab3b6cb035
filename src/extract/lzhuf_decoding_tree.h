// The adaptive tree as the decoder uses it: the shared AdaptiveTree, which
// changes exactly as the algorithm says, plus two aids that only make
// decoding faster.
//
// 1. A table of the tree's top levels. The walk from the root to a leaf is
//    a chain of dependent loads, one per bit. The first TOP_LEVELS levels
//    hardly ever change (a node moves only past lighter nodes, and the
//    heavy nodes near the root rarely overtake one another), so a table
//    indexed by the next TOP_LEVELS bits gives the walk's first steps at
//    once. It is rebuilt when a node it was read from moves, and after
//    every halving rebuild of the tree.
// 2. Counting along the walked path. Every symbol adds 1 to the weights
//    from its leaf to the root; until a node moves those are the nodes the
//    walk recorded, whose loads do not wait on one another as the parent
//    links' do.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "extract/lzhuf_format.h"
#include "extract/lzhuf_tree.h"

namespace pinstall {

inline constexpr unsigned TOP_LEVELS = 6;
inline constexpr unsigned TOP_ENTRIES = 1u << TOP_LEVELS;
inline constexpr std::uint16_t NO_NODE = NODE_COUNT;  // fills table paths shorter than TOP_LEVELS

struct TopEntry {
  std::array<std::uint16_t, TOP_LEVELS> path;  // the nodes at depths 1..depth, then NO_NODE
  std::uint16_t leaf_code;  // the leaf's child entry when a leaf ends the path, else 0
  std::uint8_t depth;  // bits the entry takes
};

struct LzhufDecodingTree {
  AdaptiveTree tree;
  std::array<TopEntry, TOP_ENTRIES> top;
  bool top_stale;
  // The nodes the table was read from carry the table's generation.
  std::array<std::uint32_t, NODE_COUNT> watched;
  std::uint32_t generation;
};

inline void init_decoding_tree(LzhufDecodingTree& t) {
  init_tree(t.tree);
  t.top_stale = true;
  t.watched.fill(0);
  t.generation = 0;
}

// Fills the entries of every bit string that begins with `prefix`, the
// code of `node` at `depth`; path[0..depth) holds the nodes below the root
// on the way there.
inline void fill_top_entries(LzhufDecodingTree& t, unsigned node, unsigned depth, unsigned prefix,
                             std::array<std::uint16_t, TOP_LEVELS>& path) {
  if (depth == TOP_LEVELS) {
    t.top[prefix] = TopEntry{path, 0, static_cast<std::uint8_t>(depth)};
    return;
  }
  t.watched[node] = t.generation;
  const unsigned child = t.tree.node_child[node];
  if (child >= NODE_COUNT) {
    const TopEntry entry{path, static_cast<std::uint16_t>(child), static_cast<std::uint8_t>(depth)};
    const unsigned first = prefix << (TOP_LEVELS - depth);
    for (unsigned i = 0; i < (1u << (TOP_LEVELS - depth)); ++i) t.top[first + i] = entry;
    return;
  }
  for (unsigned bit = 0; bit < 2; ++bit) {
    path[depth] = static_cast<std::uint16_t>(child + bit);
    fill_top_entries(t, child + bit, depth + 1, prefix * 2 + bit, path);
  }
  path[depth] = NO_NODE;
}

inline void rebuild_top_table(LzhufDecodingTree& t) {
  ++t.generation;
  std::array<std::uint16_t, TOP_LEVELS> path;
  path.fill(NO_NODE);
  fill_top_entries(t, ROOT_NODE, 0, 0, path);
  t.top_stale = false;
}

// move_node_up, noting when the table was read from either place.
inline unsigned move_watched_node(LzhufDecodingTree& t, unsigned c, std::uint16_t k) {
  const unsigned l = move_node_up(t.tree, c, k);
  if (t.watched[c] == t.generation || t.watched[l] == t.generation) t.top_stale = true;
  return l;
}

// count_up_from with the table watched.
inline void count_up_watched(LzhufDecodingTree& t, unsigned c) {
  AdaptiveTree& tree = t.tree;
  do {
    const auto k = static_cast<std::uint16_t>(tree.node_weight[c] + 1);
    tree.node_weight[c] = k;
    if (k > tree.node_weight[c + 1]) c = move_watched_node(t, c, k);
    c = tree.node_parent[c];
  } while (c != 0);
}

// update_tree for the symbol whose leaf is path[depth], path[0] being the
// root, when no halving rebuild is due.
inline void count_up_path(LzhufDecodingTree& t, const std::uint16_t* path, unsigned depth) {
  AdaptiveTree& tree = t.tree;
  for (unsigned level = depth + 1; level-- > 0;) {
    const unsigned c = path[level];
    const auto k = static_cast<std::uint16_t>(tree.node_weight[c] + 1);
    tree.node_weight[c] = k;
    if (k > tree.node_weight[c + 1]) {
      // The root never moves (the sentinel outweighs it), so the moved node
      // has a parent; the path above no longer leads to it.
      count_up_watched(t, tree.node_parent[move_watched_node(t, c, k)]);
      return;
    }
  }
}

// Decodes one symbol: walks from the root to a leaf (a 0 bit takes the first
// child, a 1 bit the second), the top levels through the table when enough
// bits are at hand, then counts the symbol. The bit reader's read_bit is
// the algorithm's one-bit read; its peek(n) and skip(n) may be used while
// n + 8 bits are at hand, when n one-bit reads would not refill. Always
// inlined into the decoding loop, so that the bit reader stays in registers.
template <typename BitReader>
[[gnu::always_inline]] inline unsigned decode_symbol(LzhufDecodingTree& t, BitReader& bits) {
  if (t.top_stale) rebuild_top_table(t);
  std::array<std::uint16_t, SYMBOL_COUNT + TOP_LEVELS> path;  // at most 283 levels below the root
  path[0] = ROOT_NODE;
  unsigned depth = 0;
  unsigned child;
  if (bits.count() >= TOP_LEVELS + 8) {
    const TopEntry& entry = t.top[bits.peek(TOP_LEVELS)];
    bits.skip(entry.depth);
    std::memcpy(&path[1], entry.path.data(), sizeof entry.path);
    depth = entry.depth;
    child = entry.leaf_code != 0 ? entry.leaf_code : t.tree.node_child[path[depth]];
  } else {
    child = t.tree.node_child[ROOT_NODE];
  }
  while (child < NODE_COUNT) {
    const unsigned node = child + bits.read_bit();
    path[++depth] = static_cast<std::uint16_t>(node);
    child = t.tree.node_child[node];
  }
  const unsigned symbol = child - NODE_COUNT;
  if (t.tree.node_weight[ROOT_NODE] == REBUILD_WEIGHT) {
    // The halving rebuild comes first, after the walk: no node is where the
    // walk saw it, and the table is stale.
    update_tree(t.tree, symbol);
    t.top_stale = true;
  } else {
    count_up_path(t, path.data(), depth);
  }
  return symbol;
}

}  // namespace pinstall
