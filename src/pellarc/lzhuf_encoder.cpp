// LZHUF encoder for the installer's variant. Greedy parsing: at each
// position the longest match of 3..30 bytes found along a hash chain over
// the last 4,096 bytes, else a literal. Symbols are coded with the same
// adaptive tree the decoder keeps, distances with the fixed prefix code.
#include "pellarc/lzhuf_encoder.h"

#include <array>
#include <cstddef>
#include <limits>
#include <memory>

#include "extract/lzhuf_format.h"
#include "extract/lzhuf_tree.h"

namespace pellarc {

namespace {

using pinstall::AdaptiveTree;
using pinstall::MAX_MATCH;
using pinstall::MIN_MATCH;
using pinstall::NODE_COUNT;
using pinstall::RING_SIZE;
using pinstall::RING_START;

// Appends bits most significant first; the last byte is padded with zeros.
class BitWriter {
 public:
  explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}

  void put_bit(unsigned bit) {
    current_ = static_cast<std::uint8_t>((current_ << 1) | bit);
    if (++used_ == 8) {
      out_.push_back(current_);
      current_ = 0;
      used_ = 0;
    }
  }
  void put_bits(unsigned value, unsigned count) {
    while (count > 0) put_bit((value >> --count) & 1);
  }
  void flush() {
    if (used_ > 0) out_.push_back(static_cast<std::uint8_t>(current_ << (8 - used_)));
    current_ = 0;
    used_ = 0;
  }

 private:
  std::vector<std::uint8_t>& out_;
  std::uint8_t current_ = 0;
  unsigned used_ = 0;
};

// Sends the path from the root to the symbol's leaf, then counts the symbol
// exactly as the decoder will after reading it.
void encode_symbol(AdaptiveTree& tree, BitWriter& out, unsigned symbol) {
  std::array<std::uint8_t, NODE_COUNT> path_bits;
  unsigned depth = 0;
  for (unsigned node = tree.node_parent[symbol + NODE_COUNT]; node != pinstall::ROOT_NODE;
       node = tree.node_parent[node]) {
    // Siblings sit at an even index and the next one: the odd one is the 1 branch.
    path_bits[depth++] = static_cast<std::uint8_t>(node & 1);
  }
  while (depth > 0) out.put_bit(path_bits[--depth]);
  pinstall::update_tree(tree, symbol);
}

void encode_position(BitWriter& out, unsigned distance) {
  const unsigned upper = distance >> pinstall::POSITION_LOW_BITS;
  const unsigned length = pinstall::POSITION_CODE.upper_code_length[upper];
  out.put_bits(pinstall::POSITION_CODE.upper_code[upper] >> (8 - length), length);
  out.put_bits(distance, pinstall::POSITION_LOW_BITS);
}

// Finds matches in the text a decoder sees: RING_START spaces, then the
// input. Position p of that text is ring position p mod 4,096, so a match
// source is always either an initial space or a byte already written; ring
// positions 4,066..4,095 are never read before the input has filled them.
class MatchFinder {
 public:
  explicit MatchFinder(std::span<const std::uint8_t> input) : input_(input) {
    head_.fill(NONE);
    prev_.fill(NONE);
    for (std::size_t p = 0; p < RING_START; ++p) insert(p);
  }

  std::size_t end() const { return RING_START + input_.size(); }

  std::uint8_t at(std::size_t p) const {
    return p < RING_START ? pinstall::RING_FILL : input_[p - RING_START];
  }

  void insert(std::size_t p) {
    if (p + MIN_MATCH > end()) return;
    const std::size_t h = hash(p);
    prev_[p % RING_SIZE] = head_[h];
    head_[h] = p;
  }

  struct Match {
    unsigned length = 0;
    std::size_t source = 0;
  };

  // The longest match for position p, all earlier positions inserted; the
  // nearest wins among equal lengths.
  Match longest_match(std::size_t p) const {
    Match best;
    const std::size_t available = end() - p;
    if (available < MIN_MATCH) return best;
    const unsigned limit = available < MAX_MATCH ? static_cast<unsigned>(available) : MAX_MATCH;
    unsigned steps = 0;
    for (std::size_t q = head_[hash(p)]; q != NONE && p - q <= RING_SIZE && steps < MAX_CHAIN;
         q = prev_[q % RING_SIZE], ++steps) {
      unsigned length = 0;
      while (length < limit && at(q + length) == at(p + length)) ++length;
      if (length > best.length) {
        best = {length, q};
        if (length == limit) break;
      }
    }
    if (best.length < MIN_MATCH) best.length = 0;
    return best;
  }

 private:
  static constexpr unsigned HASH_BITS = 15;
  static constexpr unsigned MAX_CHAIN = 256;  // enough for good matches, bounded time
  static constexpr std::size_t NONE = std::numeric_limits<std::size_t>::max();

  std::size_t hash(std::size_t p) const {
    const std::uint32_t key = (std::uint32_t{at(p)} << 16) | (std::uint32_t{at(p + 1)} << 8) | at(p + 2);
    return (key * 2654435761u) >> (32 - HASH_BITS);
  }

  std::span<const std::uint8_t> input_;
  std::array<std::size_t, 1u << HASH_BITS> head_;
  // Chain links by ring position: only the last 4,096 positions are ever followed.
  std::array<std::size_t, RING_SIZE> prev_;
};

}  // namespace

std::vector<std::uint8_t> lzhuf_encode(std::span<const std::uint8_t> input) {
  std::vector<std::uint8_t> packed;
  if (input.empty()) return packed;

  auto finder = std::make_unique<MatchFinder>(input);
  AdaptiveTree tree;
  pinstall::init_tree(tree);
  BitWriter out(packed);

  std::size_t p = RING_START;
  while (p < finder->end()) {
    const MatchFinder::Match match = finder->longest_match(p);
    if (match.length == 0) {
      encode_symbol(tree, out, finder->at(p));
      finder->insert(p);
      ++p;
      continue;
    }
    encode_symbol(tree, out, pinstall::FIRST_MATCH_SYMBOL + match.length - MIN_MATCH);
    // The decoder copies from ring_pos - distance - 1.
    encode_position(out, static_cast<unsigned>(p - match.source - 1));
    for (unsigned k = 0; k < match.length; ++k) finder->insert(p + k);
    p += match.length;
  }
  out.flush();
  return packed;
}

}  // namespace pellarc
