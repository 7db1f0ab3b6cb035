#include "codec/lzhuf_optimal_parse.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace pellarc {

namespace {

using pinstall::FIRST_MATCH_SYMBOL;
using pinstall::MAX_MATCH;
using pinstall::MIN_MATCH;
using pinstall::RING_START;
using pinstall::SYMBOL_COUNT;

// Positions whose symbols one block commits, at most. Shorter blocks follow
// the adapting code more closely; each costs a walk over the tree.
constexpr unsigned BLOCK_SIZE = 4096;
// Positions one block looks at: its own, and as far as its last symbol may reach.
constexpr unsigned WINDOW_SIZE = BLOCK_SIZE + MAX_MATCH;
// Prices count sixteenths of a bit, so that blended prices keep their fractions.
constexpr unsigned PRICE_UNIT = 16;

// The cheapest way found to reach a position: its cost from the block's
// start and the symbol that ends there (length 1 for a literal).
struct Arrival {
  std::uint32_t cost;
  std::uint8_t length;
  std::uint16_t distance;
};

class OptimalParser {
 public:
  // A small input needs no more room than its own size.
  OptimalParser(std::span<const std::uint8_t> input, LzhufMatchFinder& finder, LzhufSymbolWriter& writer,
                LzhufPricing pricing)
      : input_(input),
        finder_(finder),
        writer_(writer),
        pricing_(pricing),
        window_(static_cast<unsigned>(std::min<std::size_t>(WINDOW_SIZE, input.size()))),
        matches_(window_ * MAX_MATCHES_PER_POSITION),
        first_match_(window_ + 1),
        arrivals_(window_ + 1),
        path_(window_) {}

  void run() {
    std::size_t block_start = RING_START;
    while (block_start < finder_.end()) {
      const auto size = static_cast<unsigned>(std::min<std::size_t>(window_, finder_.end() - block_start));
      find_matches_up_to(size);
      set_prices();
      choose_cheapest_path(block_start, size);
      const bool last = block_start + size == finder_.end();
      const unsigned committed = emit_path(block_start, size, last ? size : BLOCK_SIZE);
      keep_matches_from(committed, size);
      block_start += committed;
    }
  }

 private:
  // Looks up positions found_..size - 1 of the block: the finder stands at
  // the first of them.
  void find_matches_up_to(unsigned size) {
    for (; found_ < size; ++found_) {
      const std::uint32_t first = first_match_[found_];
      first_match_[found_ + 1] = first + finder_.find_matches(&matches_[first]);
    }
  }

  // Prices every symbol with the code as it stands at the block's start,
  // in sixteenths of a bit. A symbol's true cost is its leaf's depth now;
  // what it costs later, once counted, follows its share of the weight
  // (log2 of root weight over leaf weight). The blend of the two ranks
  // choices a little better than the depth alone, at 284 logarithms a block.
  void set_prices() {
    std::array<std::uint16_t, SYMBOL_COUNT> depth;
    writer_.current_code_lengths(depth);
    const pinstall::AdaptiveTree& tree = writer_.tree();
    const double root_weight = tree.node_weight[pinstall::ROOT_NODE];
    for (unsigned s = 0; s < SYMBOL_COUNT; ++s) {
      if (pricing_ == LzhufPricing::code_lengths) {
        price_[s] = static_cast<std::uint32_t>(depth[s] * PRICE_UNIT);
      } else {
        const double leaf_weight = tree.node_weight[tree.node_parent[s + pinstall::NODE_COUNT]];
        const double share = std::log2(root_weight / leaf_weight);
        price_[s] = static_cast<std::uint32_t>(std::lround((share + depth[s]) * (PRICE_UNIT / 2.0)));
      }
    }
  }

  // Fills arrivals_[1..size] with the cheapest way to reach each position.
  void choose_cheapest_path(std::size_t block_start, unsigned size) {
    arrivals_[0].cost = 0;
    for (unsigned i = 1; i <= size; ++i) arrivals_[i].cost = std::numeric_limits<std::uint32_t>::max();
    for (unsigned i = 0; i < size; ++i) {
      const std::uint32_t here = arrivals_[i].cost;
      const std::uint32_t as_literal = here + price_[input_[block_start + i - RING_START]];
      if (as_literal < arrivals_[i + 1].cost) arrivals_[i + 1] = {as_literal, 1, 0};

      // Each match found serves every length from just above the previous
      // one's up to its own; nearer is never dearer, so it is the best source.
      unsigned length = MIN_MATCH;
      for (std::uint32_t k = first_match_[i]; k < first_match_[i + 1]; ++k) {
        const LzhufMatch match = matches_[k];
        const std::uint32_t with_distance = here + distance_code_length(match.distance) * PRICE_UNIT;
        const unsigned longest = std::min<unsigned>(match.length, size - i);
        for (; length <= longest; ++length) {
          const std::uint32_t cost = with_distance + price_[FIRST_MATCH_SYMBOL + length - MIN_MATCH];
          Arrival& there = arrivals_[i + length];
          if (cost < there.cost) there = {cost, static_cast<std::uint8_t>(length), match.distance};
        }
      }
    }
  }

  // Sends the symbols of the path to `size` that start before
  // `commit_limit`; returns the position where the last one sent ends.
  unsigned emit_path(std::size_t block_start, unsigned size, unsigned commit_limit) {
    unsigned symbols = 0;
    for (unsigned at = size; at > 0; at -= arrivals_[at].length) path_[symbols++] = at;
    unsigned position = 0;
    while (symbols > 0 && position < commit_limit) {
      const Arrival& step = arrivals_[path_[--symbols]];
      if (step.length == 1)
        writer_.put_literal(input_[block_start + position - RING_START]);
      else
        writer_.put_match(step.length, step.distance);
      position += step.length;
    }
    return position;
  }

  // Moves the matches of positions committed..size - 1 to the front, where
  // the next block starts.
  void keep_matches_from(unsigned committed, unsigned size) {
    const std::uint32_t shift = first_match_[committed];
    std::copy(matches_.begin() + shift, matches_.begin() + first_match_[size], matches_.begin());
    for (unsigned i = committed; i <= size; ++i) first_match_[i - committed] = first_match_[i] - shift;
    found_ = size - committed;
  }

  std::span<const std::uint8_t> input_;
  LzhufMatchFinder& finder_;
  LzhufSymbolWriter& writer_;
  LzhufPricing pricing_;
  unsigned window_;  // positions looked at per block
  // The matches of the block's positions, one run per position: position i
  // has matches_[first_match_[i]] up to (not including) matches_[first_match_[i + 1]].
  std::vector<LzhufMatch> matches_;
  std::vector<std::uint32_t> first_match_;
  unsigned found_ = 0;  // block positions whose matches are known
  std::array<std::uint32_t, SYMBOL_COUNT> price_{};  // by symbol, for the block
  std::vector<Arrival> arrivals_;
  std::vector<unsigned> path_;  // ends of the chosen symbols, last first
};

}  // namespace

void parse_optimal(std::span<const std::uint8_t> input, LzhufMatchFinder& finder, LzhufSymbolWriter& writer,
                   LzhufPricing pricing) {
  OptimalParser(input, finder, writer, pricing).run();
}

}  // namespace pellarc
