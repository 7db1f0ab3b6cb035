#include "codec/lzhuf_match_finder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace pellarc {

using pinstall::MAX_MATCH;
using pinstall::MIN_MATCH;
using pinstall::RING_SIZE;
using pinstall::RING_START;

namespace {

// Extends `length` while the texts at `a` and `b` agree, up to `limit`;
// eight bytes at a time where the host is little-endian, since most of the
// walk's time goes into comparing long repeats.
unsigned common_length(const std::uint8_t* a, const std::uint8_t* b, unsigned length, unsigned limit) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; length + 8 <= limit; length += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + length, 8);
      std::memcpy(&y, b + length, 8);
      // The lowest differing bit lies in the first differing byte.
      if (x != y) return length + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

}  // namespace

LzhufMatchFinder::LzhufMatchFinder(std::span<const std::uint8_t> input, unsigned search_depth)
    : input_(input),
      end_(RING_START + input.size()),
      search_depth_(std::max(search_depth, 1u)),
      heads_(std::size_t{1} << HASH_BITS, NONE),
      links_(2 * SLOT_COUNT, NONE) {
  const std::size_t taken = std::min(input.size(), PREFIX_LIMIT + MAX_MATCH - RING_START);
  prefix_.assign(RING_START, pinstall::RING_FILL);
  prefix_.insert(prefix_.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(taken));
  // The initial spaces are text the decoder already holds.
  skip(RING_START);
}

// Every position from p - 4,096 to the end of p's longest possible match
// lies in the same piece, so candidates are reached from here by subtraction.
const std::uint8_t* LzhufMatchFinder::text_at(std::size_t p) const {
  return p < PREFIX_LIMIT ? prefix_.data() + p : input_.data() + (p - RING_START);
}

unsigned LzhufMatchFinder::find_matches(LzhufMatch* out) {
  const std::size_t p = position_++;
  if (end_ - p < MIN_MATCH) return 0;  // nothing to find, and later positions never reach here
  const auto limit = static_cast<unsigned>(std::min<std::size_t>(MAX_MATCH, end_ - p));
  const std::uint8_t* here = text_at(p);

  const std::uint32_t key = (std::uint32_t{here[0]} << 16) | (std::uint32_t{here[1]} << 8) | here[2];
  std::size_t& head = heads_[(key * 2654435761u) >> (32 - HASH_BITS)];
  std::size_t candidate = head;
  head = p;

  // p becomes the root. Walking down the old tree, each node goes to p's
  // smaller or larger side, and the walk continues on its side facing p.
  std::size_t* smaller_link = &links_[2 * (p % SLOT_COUNT)];
  std::size_t* larger_link = smaller_link + 1;
  // Every node still ahead lies between the last smaller and the last
  // larger node, so it shares at least the shorter of their common lengths.
  unsigned smaller_length = 0;
  unsigned larger_length = 0;
  unsigned best = MIN_MATCH - 1;
  unsigned count = 0;
  for (unsigned steps_left = search_depth_;; --steps_left) {
    // Older nodes are deeper, so one out of the window ends the walk.
    if (candidate == NONE || p - candidate > RING_SIZE || steps_left == 0) {
      *smaller_link = NONE;
      *larger_link = NONE;
      break;
    }
    const std::uint8_t* there = here - (p - candidate);
    std::size_t* links = &links_[2 * (candidate % SLOT_COUNT)];
    const unsigned length = common_length(there, here, std::min(smaller_length, larger_length), limit);
    if (length > best) {
      best = length;
      out[count++] = {static_cast<std::uint8_t>(length), static_cast<std::uint16_t>(p - candidate - 1)};
      if (length == limit) {
        // Same string as far as it counts: p replaces the older node.
        *smaller_link = links[0];
        *larger_link = links[1];
        break;
      }
    }
    if (there[length] < here[length]) {
      *smaller_link = candidate;
      smaller_link = &links[1];
      candidate = links[1];
      smaller_length = length;
    } else {
      *larger_link = candidate;
      larger_link = &links[0];
      candidate = links[0];
      larger_length = length;
    }
  }
  return count;
}

void LzhufMatchFinder::skip(unsigned count) {
  std::array<LzhufMatch, MAX_MATCHES_PER_POSITION> ignored;
  for (; count > 0; --count) find_matches(ignored.data());
}

}  // namespace pellarc
