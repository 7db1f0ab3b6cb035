// Finds LZ matches for the LZHUF encoder in the text a decoder sees: 4,066
// spaces (the ring's initial contents), then the input. Text position p is
// ring position p mod 4,096, so every match source is either an initial
// space or a byte already produced; ring positions 4,066..4,095 are never
// read before the input has written them.
//
// The finder keeps, for each 3-byte hash, a binary search tree of the last
// 4,096 positions ordered by the 30 bytes that follow each, the newest at
// the root (the published LZSS encoder's tree, with LZMA's way of inserting
// the new position as the root while searching). One walk from the root
// both inserts a position and meets, for every match length, the nearest
// position that reaches it. A bound on the nodes walked keeps the time per
// position bounded on any input. Memory is fixed: about 260 KB whatever the
// input size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "codec/lzhuf_format.h"

namespace pellarc {

struct LzhufMatch {
  std::uint8_t length;  // 3..30
  std::uint16_t distance;  // as coded: the source is position - distance - 1
};

// Lengths 3..30, each at most once.
inline constexpr unsigned MAX_MATCHES_PER_POSITION = pinstall::MAX_MATCH - pinstall::MIN_MATCH + 1;

class LzhufMatchFinder {
 public:
  // `search_depth`: tree nodes looked at per position, at most (1 or more).
  LzhufMatchFinder(std::span<const std::uint8_t> input, unsigned search_depth);

  // The next text position to be looked at; the input starts at RING_START.
  std::size_t position() const { return position_; }
  std::size_t end() const { return end_; }

  // Looks for matches at position() and moves past it. Writes the matches
  // found into `out` in order of length, each longer than the one before
  // and the nearest found of its length (so it is also the nearest for every
  // length between it and the one before); returns their count, 0 when no
  // match of 3 bytes or more was found.
  unsigned find_matches(LzhufMatch* out);

  // Moves past `count` positions, entering them in the trees.
  void skip(unsigned count);

 private:
  static constexpr unsigned HASH_BITS = 14;  // 4 heads per live position
  static constexpr std::size_t SLOT_COUNT = 2 * pinstall::RING_SIZE;  // a power of 2 above the window
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);
  // Below this, text comes from the copy that starts with the spaces.
  static constexpr std::size_t PREFIX_LIMIT = pinstall::RING_START + pinstall::RING_SIZE;

  const std::uint8_t* text_at(std::size_t p) const;

  std::span<const std::uint8_t> input_;
  std::size_t end_;
  std::size_t position_ = 0;
  unsigned search_depth_;
  // Text positions 0..PREFIX_LIMIT + MAX_MATCH - 1 (as far as the text
  // goes): the spaces and the first input bytes in one piece, so that a
  // match from the spaces into the input compares straight through.
  std::vector<std::uint8_t> prefix_;
  std::vector<std::size_t> heads_;  // newest position of each hash, or NONE
  // Two per slot (position mod SLOT_COUNT): the smaller and the larger
  // subtree. Positions more than 4,096 back count as absent.
  std::vector<std::size_t> links_;
};

}  // namespace pellarc
