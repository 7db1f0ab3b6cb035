// The parses over one match finder and one symbol writer. Greedy and lazy
// parsing are short enough to live here; the optimal parse has its own file.
#include "codec/lzhuf_encoder.h"

#include <array>
#include <cstddef>

#include "codec/lzhuf_match_finder.h"
#include "codec/lzhuf_optimal_parse.h"
#include "codec/lzhuf_symbol_writer.h"

namespace pellarc {

namespace {

using pinstall::RING_START;

// Tree nodes each parse looks at per position. Deeper walks meet more of
// the farther, longer matches, but on the benchmark corpus walks deeper
// than these cost time and gained under 0.1% in size.
constexpr unsigned GREEDY_SEARCH_DEPTH = 32;
constexpr unsigned LAZY_SEARCH_DEPTH = 48;
constexpr unsigned OPTIMAL_SEARCH_DEPTH = 48;
// A walk of the whole window: every nearest source of every length.
constexpr unsigned BEST_SEARCH_DEPTH = pinstall::RING_SIZE;

using Matches = std::array<LzhufMatch, MAX_MATCHES_PER_POSITION>;

// The longest match at the finder's position, or length 0; moves past it.
LzhufMatch longest_match(LzhufMatchFinder& finder, Matches& matches) {
  const unsigned count = finder.find_matches(matches.data());
  return count == 0 ? LzhufMatch{0, 0} : matches[count - 1];
}

void parse_greedy(std::span<const std::uint8_t> input, LzhufMatchFinder& finder, LzhufSymbolWriter& writer) {
  Matches matches;
  while (finder.position() < finder.end()) {
    const std::size_t at = finder.position();
    const LzhufMatch match = longest_match(finder, matches);
    if (match.length == 0) {
      writer.put_literal(input[at - RING_START]);
    } else {
      writer.put_match(match.length, match.distance);
      finder.skip(match.length - 1u);
    }
  }
}

// Before taking a match, looks at the next position: when a longer match
// starts there, this byte goes out as a literal and the longer match gets
// the same test in turn.
void parse_lazy(std::span<const std::uint8_t> input, LzhufMatchFinder& finder, LzhufSymbolWriter& writer) {
  Matches matches;
  std::size_t at = finder.position();
  LzhufMatch match = longest_match(finder, matches);
  while (at < finder.end()) {
    if (match.length == 0) {
      writer.put_literal(input[at - RING_START]);
      ++at;
      if (at < finder.end()) match = longest_match(finder, matches);
      continue;
    }
    // A match of 3 or more leaves at least 2 positions after `at`.
    const LzhufMatch next = longest_match(finder, matches);
    if (next.length > match.length) {
      writer.put_literal(input[at - RING_START]);
      ++at;
      match = next;
      continue;
    }
    writer.put_match(match.length, match.distance);
    finder.skip(match.length - 2u);  // `at` and `at` + 1 are behind the finder already
    at += match.length;
    if (at < finder.end()) match = longest_match(finder, matches);
  }
}

}  // namespace

std::vector<std::uint8_t> lzhuf_encode(std::span<const std::uint8_t> input, LzhufParse parse) {
  std::vector<std::uint8_t> packed;
  if (input.empty()) return packed;

  const unsigned depth = parse == LzhufParse::greedy    ? GREEDY_SEARCH_DEPTH
                         : parse == LzhufParse::lazy    ? LAZY_SEARCH_DEPTH
                         : parse == LzhufParse::optimal ? OPTIMAL_SEARCH_DEPTH
                                                        : BEST_SEARCH_DEPTH;
  LzhufMatchFinder finder(input, depth);
  LzhufSymbolWriter writer(packed);
  switch (parse) {
    case LzhufParse::greedy: parse_greedy(input, finder, writer); break;
    case LzhufParse::lazy: parse_lazy(input, finder, writer); break;
    case LzhufParse::optimal: parse_optimal(input, finder, writer, LzhufPricing::code_lengths); break;
    case LzhufParse::best: parse_optimal(input, finder, writer, LzhufPricing::blended); break;
  }
  writer.finish();
  return packed;
}

}  // namespace pellarc
