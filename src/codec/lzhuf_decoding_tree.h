// The adaptive tree as the decoder uses it: the shared AdaptiveTree, which
// changes exactly as the algorithm says, walked and counted in a way that
// keeps a modern processor busy rather than guessing.
//
// 1. A table of the tree's top levels. The walk from the root to a leaf is
//    a chain of dependent loads, one per bit. The shape of the first
//    TOP_LEVELS levels hardly ever changes (a node moves only past lighter
//    nodes, and the heavy nodes near the root rarely overtake one
//    another), so a table indexed by the next TOP_LEVELS bits gives the
//    walk's first steps at once. Its entries name places (node indexes),
//    so two leaves changing places leave it as it is; when a subtree moves
//    through the places it was read from, the entries that lead there are
//    mended, and after every halving rebuild the whole table is rebuilt.
// 2. Counting without unpredictable branches. After about half of all
//    symbols the leaf changes places with a node of equal weight; whether
//    it does cannot be guessed, and a wrong guess costs as much as the
//    whole count. So the leaf always "changes places", with itself when it
//    does not move, and the count then climbs a fixed number of steps for
//    leaves of its depth, going on past the root through the places above
//    it without effect. The only branches left are those that seldom go
//    the other way: a node above the leaf moving, a leaf deeper than its
//    climb, and which climb, which follows the walk.
// 3. Grandparent links, kept beside the parent links, so that the climb
//    follows two independent chains of loads (even and odd levels) rather
//    than one twice as long.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "codec/lzhuf_format.h"
#include "codec/lzhuf_tree.h"

namespace pinstall {

inline constexpr unsigned TOP_LEVELS = 8;
inline constexpr unsigned TOP_ENTRIES = 1u << TOP_LEVELS;
// Levels walked below the table without a look at the bit count: the
// rarer symbols of data that compresses well lie 9 to 12 deep.
inline constexpr unsigned QUICK_STEPS = 4;
// Steps climbed without a test of where they lead: SHALLOW_CLIMB from a
// leaf at most that deep (most symbols of text), FIXED_CLIMB from the
// others (the symbols of data that hardly compresses are 8 or 9 deep), and
// EXTRA_CLIMB more for a leaf deeper still.
inline constexpr unsigned SHALLOW_CLIMB = 6;
inline constexpr unsigned FIXED_CLIMB = 8;
inline constexpr unsigned EXTRA_CLIMB = 4;
static_assert(SHALLOW_CLIMB <= PLACES_ABOVE_ROOT + 1, "a climb from the root must end above it");
static_assert(FIXED_CLIMB <= PLACES_ABOVE_ROOT + 1, "a climb from the root must end above it");
static_assert(EXTRA_CLIMB <= PLACES_ABOVE_ROOT + 1, "a climb from the root must end above it");

inline constexpr std::uint8_t OUTSIDE_TABLE = 0xFF;
static_assert(TOP_LEVELS <= 8, "a node's bits in the table fit a byte");

struct TopEntry {
  std::uint16_t node;  // where the entry's bits lead: a leaf, or a node TOP_LEVELS deep
  std::uint8_t depth;  // bits the entry takes
};

struct LzhufDecodingTree {
  // The tree, but for the parent links of leaf contents (NODE_COUNT + s),
  // which the decoder does not keep up between halving rebuilds.
  AdaptiveTree tree;
  std::array<TopEntry, TOP_ENTRIES> top;
  std::uint8_t top_stale;  // 1 when the table must be rebuilt before the next walk
  // For each node the table was read from (those above its last level):
  // its depth and the bits that lead to it; OUTSIDE_TABLE for the others.
  std::array<std::uint8_t, NODE_COUNT> table_depth;
  std::array<std::uint8_t, NODE_COUNT> table_prefix;
  // The parent's parent of every node and place above the root, as its
  // byte offset (entries of leaf contents are scratch), so that a climb can
  // follow two links at once.
  std::array<std::uint16_t, TREE_SLOTS> grandparent;
};

// A node's byte offset in the 16-bit node arrays, as grandparent links hold it.
constexpr std::uint16_t offset_of(unsigned node) { return static_cast<std::uint16_t>(2 * node); }

inline void link_grandparents(LzhufDecodingTree& t) {
  const auto& parent = t.tree.node_parent;
  for (unsigned x = 0; x < NODE_COUNT; ++x) t.grandparent[x] = offset_of(parent[parent[x]]);
  for (unsigned place = ABOVE_ROOT; place < TREE_SLOTS; place += 2)
    t.grandparent[place] = offset_of(parent[parent[place]]);
}

// relink_below for a node x whose new content is an internal node.
[[gnu::noinline]] inline void relink_below_internal(LzhufDecodingTree& t, unsigned x, unsigned child) {
  const std::uint16_t above = offset_of(t.tree.node_parent[x]);
  t.grandparent[child] = above;
  t.grandparent[child + 1] = above;
  for (unsigned sibling = child; sibling <= child + 1; ++sibling) {
    const unsigned grandchild = t.tree.node_child[sibling];
    t.grandparent[grandchild] = offset_of(x);
    t.grandparent[grandchild + (grandchild < NODE_COUNT ? 1u : 0u)] = offset_of(x);
  }
}

// Node x has new content: its children have a new grandparent, and their
// children have x. Nothing to do for a leaf, the common case.
inline void relink_below(LzhufDecodingTree& t, unsigned x) {
  const unsigned child = t.tree.node_child[x];
  if (child < NODE_COUNT) [[unlikely]] relink_below_internal(t, x, child);
}

inline void init_decoding_tree(LzhufDecodingTree& t) {
  init_tree(t.tree);
  link_grandparents(t);
  t.top_stale = 1;
}

// Fills the entries of every bit string that begins with `prefix`, the
// code of `node` at `depth`, and notes where the nodes above the table's
// last level stand.
inline void fill_top_entries(LzhufDecodingTree& t, unsigned node, unsigned depth, unsigned prefix) {
  const TopEntry entry{static_cast<std::uint16_t>(node), static_cast<std::uint8_t>(depth)};
  if (depth == TOP_LEVELS) {
    t.top[prefix] = entry;
    return;
  }
  t.table_depth[node] = static_cast<std::uint8_t>(depth);
  t.table_prefix[node] = static_cast<std::uint8_t>(prefix);
  const unsigned child = t.tree.node_child[node];
  if (child >= NODE_COUNT) {
    const unsigned first = prefix << (TOP_LEVELS - depth);
    for (unsigned i = 0; i < (1u << (TOP_LEVELS - depth)); ++i) t.top[first + i] = entry;
    return;
  }
  fill_top_entries(t, child, depth + 1, prefix * 2);
  fill_top_entries(t, child + 1, depth + 1, prefix * 2 + 1);
}

[[gnu::noinline]] inline void rebuild_top_table(LzhufDecodingTree& t) {
  t.table_depth.fill(OUTSIDE_TABLE);
  fill_top_entries(t, ROOT_NODE, 0, 0);
  t.top_stale = 0;
}

// Forgets where the nodes below x stood in the table: they came with a
// subtree from elsewhere. The nodes the table was read from include the
// parent of each, so the search stops where none was.
inline void forget_table_places_below(LzhufDecodingTree& t, unsigned x) {
  const unsigned child = t.tree.node_child[x];
  if (child >= NODE_COUNT) return;
  for (unsigned below = child; below <= child + 1; ++below) {
    if (t.table_depth[below] == OUTSIDE_TABLE) continue;
    t.table_depth[below] = OUTSIDE_TABLE;
    forget_table_places_below(t, below);
  }
}

// Mends the table after nodes c and l changed places with their subtrees,
// one of them or both where the table was read from. Places keep their
// depth and bits, so only the entries that lead through c and l change.
[[gnu::noinline]] inline void mend_top_table(LzhufDecodingTree& t, unsigned c, unsigned l) {
  forget_table_places_below(t, c);
  forget_table_places_below(t, l);
  for (const unsigned x : {c, l}) {
    if (t.table_depth[x] != OUTSIDE_TABLE) fill_top_entries(t, x, t.table_depth[x], t.table_prefix[x]);
  }
}

// After nodes c and l (l = c for none) changed places: mends the table
// when they stand where it was read from. Moving a subtree is rare; the
// leaves that change places on most symbols leave the table as it is, as
// its entries name places.
inline void watch_exchange(LzhufDecodingTree& t, unsigned c, unsigned l) {
  const bool read_from = t.table_depth[c] != OUTSIDE_TABLE || t.table_depth[l] != OUTSIDE_TABLE;
  if (read_from && l != c) [[unlikely]] mend_top_table(t, c, l);
}

// exchange_nodes with the table mended and the grandparent links kept.
inline void exchange_watched(LzhufDecodingTree& t, unsigned c, unsigned l, std::uint16_t k) {
  exchange_nodes(t.tree, c, l, k);
  watch_exchange(t, c, l);
  relink_below(t, c);
  relink_below(t, l);
}

// count_up_from with the table mended, for the rare counts that leave the
// fixed climb: from node c, already counted to its new weight k.
[[gnu::noinline]] inline void count_up_slowly(LzhufDecodingTree& t, unsigned c, std::uint16_t k) {
  AdaptiveTree& tree = t.tree;
  for (;;) {
    if (k > tree.node_weight[c + 1]) {
      const unsigned l = last_of_equal_weight(tree, c + 1);  // as in move_node_up
      exchange_watched(t, c, l, k);
      c = l;
    }
    c = tree.node_parent[c];
    if (c >= NODE_COUNT) return;  // above the root
    k = static_cast<std::uint16_t>(tree.node_weight[c] + 1);
    tree.node_weight[c] = k;
  }
}

// update_tree for the symbol whose leaf is node `leaf`, when no halving
// rebuild is due.
[[gnu::always_inline]] inline void count_symbol(LzhufDecodingTree& t, unsigned leaf, bool shallow) {
  AdaptiveTree& tree = t.tree;
  // The leaf changes places with the last node of its weight, with itself
  // when none follows, and takes its new weight there.
  const auto k = static_cast<std::uint16_t>(tree.node_weight[leaf] + 1);
  const unsigned moved_to = last_of_equal_weight(tree, leaf);
  tree.node_weight[leaf] = tree.node_weight[moved_to];
  tree.node_weight[moved_to] = k;
  const unsigned symbol_content = tree.node_child[leaf];
  const unsigned other_content = tree.node_child[moved_to];
  tree.node_child[moved_to] = static_cast<std::uint16_t>(symbol_content);
  tree.node_child[leaf] = static_cast<std::uint16_t>(other_content);
  // The parent links of leaf contents are not kept up here: the decoder
  // finds its leaves by walking, and a halving rebuild sets them all anew.
  // The leaf's partner is nearly always a leaf too.
  if (other_content < NODE_COUNT) [[unlikely]] {
    tree.node_parent[other_content] = static_cast<std::uint16_t>(leaf);
    tree.node_parent[other_content + 1] = static_cast<std::uint16_t>(leaf);
    relink_below_internal(t, leaf, other_content);
    watch_exchange(t, leaf, moved_to);
  }

  // The nodes above it, two chains of grandparent links side by side, with
  // the root's parent counting harmlessly once the root is passed. Nodes
  // are named by their byte offset in the 16-bit arrays, which the grand-
  // parent links hold, so that each step addresses its three entries
  // without computing an address first.
  auto* const weight_bytes = reinterpret_cast<unsigned char*>(tree.node_weight.data());
  const auto* const grandparent_bytes = reinterpret_cast<const unsigned char*>(t.grandparent.data());
  const auto entry_at = [](const unsigned char* bytes, std::size_t offset) {
    std::uint16_t entry;
    std::memcpy(&entry, bytes + offset, sizeof entry);
    return entry;
  };
  std::size_t c = 2 * std::size_t{tree.node_parent[moved_to]};
  std::size_t next = t.grandparent[moved_to];
  // One step of the climb: false when node c moved, and the slow way has
  // finished the count.
  const auto count_at_c = [&]() {
    // The weights never decrease from one node to the next, so node c
    // outweighs its neighbour once counted exactly when they weigh the
    // same now. A place above the root that comes round to its sentinel's
    // weight takes the slow way once, without effect.
    const std::uint16_t weight = entry_at(weight_bytes, c);
    const auto counted = static_cast<std::uint16_t>(weight + 1);
    std::memcpy(weight_bytes + c, &counted, sizeof counted);
    if (weight == entry_at(weight_bytes, c + 2)) [[unlikely]] {
      count_up_slowly(t, static_cast<unsigned>(c / 2), counted);
      return false;
    }
    const std::size_t after_next = entry_at(grandparent_bytes, c);
    c = next;
    next = after_next;
    return true;
  };
  const auto climb = [&]<unsigned steps>(std::integral_constant<unsigned, steps>) {
#pragma GCC unroll 16
    for (unsigned step = 0; step < steps; ++step) {
      if (!count_at_c()) return false;
    }
    return c < 2 * NODE_COUNT;  // still below the root
  };
  // A leaf the table reached at most SHALLOW_CLIMB deep is counted up a
  // climb that deep; a deeper one, or one that turns out deeper, goes on
  // in longer climbs.
  if (shallow) {
    if (!climb(std::integral_constant<unsigned, SHALLOW_CLIMB>{})) return;
  }
  if (!climb(std::integral_constant<unsigned, FIXED_CLIMB>{})) return;
  if (!climb(std::integral_constant<unsigned, EXTRA_CLIMB>{})) return;
  c /= 2;
  tree.node_weight[c] = static_cast<std::uint16_t>(tree.node_weight[c] + 1);
  count_up_slowly(t, static_cast<unsigned>(c), tree.node_weight[c]);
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
  unsigned node = ROOT_NODE;
  bits.top_up();
  unsigned child;
  bool shallow = false;  // the leaf is at most SHALLOW_CLIMB deep
  if (bits.count() >= TOP_LEVELS + QUICK_STEPS + 8) {
    const TopEntry entry = t.top[bits.peek(TOP_LEVELS)];
    bits.skip(entry.depth);
    node = entry.node;
    child = t.tree.node_child[node];
    shallow = child >= NODE_COUNT && entry.depth <= SHALLOW_CLIMB;
    // The next levels without a look at the count: enough bits are at hand.
#pragma GCC unroll 8
    for (unsigned step = 0; step < QUICK_STEPS; ++step) {
      if (child >= NODE_COUNT) break;
      node = child + bits.peek(1);
      bits.skip(1);
      child = t.tree.node_child[node];
    }
  } else {
    child = t.tree.node_child[node];
  }
  while (child < NODE_COUNT) {
    node = child + bits.read_bit();
    child = t.tree.node_child[node];
  }
  const unsigned symbol = child - NODE_COUNT;
  if (t.tree.node_weight[ROOT_NODE] == REBUILD_WEIGHT) [[unlikely]] {
    // The halving rebuild comes first, after the walk: no node is where the
    // walk saw it, and the table is stale.
    update_tree(t.tree, symbol);
    link_grandparents(t);
    t.top_stale = 1;
  } else {
    count_symbol(t, node, shallow);
  }
  return symbol;
}

}  // namespace pinstall
