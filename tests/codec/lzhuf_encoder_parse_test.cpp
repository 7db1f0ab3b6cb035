// The encoder's parses (greedy, lazy, optimal, best) over inputs that stress
// a parser: the shortest inputs, long runs copied at distance 0 from their
// own output, inputs ending inside a match, the initial spaces, the farthest
// distance, sizes around the finder's and the optimal parse's block edges,
// tree rebuilds, and many small random inputs. Every stream must decode to
// its input whatever the decoder's ring tail holds, taking exactly its bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "support/lzhuf_test_helpers.h"
#include "codec/lzhuf_encoder.h"
#include "codec/lzhuf_match_finder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pellarc::LzhufParse;
using pinstall::RING_SIZE;
using pinstall::RING_START;

// A stream that copies from ring positions 4,066..4,095 before writing them
// decodes differently with a fresh decoder (zeros there) and with one whose
// earlier entry left other bytes there, so both must give the input.
::testing::AssertionResult round_trips(const Bytes& original, LzhufParse parse) {
  const Bytes packed = pellarc::lzhuf_encode(original, parse);
  const auto size = static_cast<std::uint32_t>(original.size());
  static pinstall::LzhufDecoderState used;
  used = pinstall::LzhufDecoderState{};
  used.ring_tail.fill(0xEE);
  for (const auto& decoded : {lzhuf_test::decode(packed, size), lzhuf_test::decode_with(used, packed, size)}) {
    if (decoded.bytes != original || decoded.produced != size || decoded.packed_taken != packed.size())
      return ::testing::AssertionFailure() << original.size() << " bytes do not come back ("
                                           << decoded.produced << " produced from " << decoded.packed_taken
                                           << " of " << packed.size() << " packed bytes)";
  }
  return ::testing::AssertionSuccess();
}

Bytes repeated(std::size_t size, const std::string& pattern) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(pattern[i % pattern.size()]);
  return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Words from a small skewed vocabulary: many matches of every length and
// distance, and a tree that rebuilds several times.
Bytes word_text(std::size_t size, std::uint32_t seed) {
  static const char* const words[] = {"the ", "setup ", "file ", "disk ", "of ", "and ", "drive ", "a ",
                                      "copy ", "press ", "any ", "key\r\n"};
  std::mt19937 generator(seed);
  std::string text;
  while (text.size() < size) {
    const auto r = static_cast<std::uint32_t>(generator());
    text += words[(r % 12) & ((r >> 8) % 12)];
  }
  text.resize(size);
  return test_support::bytes_of(text);
}

class LzhufEncoderParseTest : public ::testing::TestWithParam<LzhufParse> {};

TEST_P(LzhufEncoderParseTest, StressInputsRoundTrip) {
  const Bytes random_4096 = lzhuf_test::random_bytes(RING_SIZE, 21);
  const struct {
    const char* what;
    std::function<Bytes()> make;
  } cases[] = {
      {"one byte", [] { return Bytes{0x00}; }},
      {"one space", [] { return Bytes{' '}; }},
      {"two bytes", [] { return Bytes{'a', 'b'}; }},
      {"two spaces, too short for the initial spaces", [] { return Bytes{' ', ' '}; }},
      {"three spaces", [] { return Bytes(3, ' '); }},
      {"31 spaces", [] { return Bytes(31, ' '); }},
      {"spaces over the whole ring", [] { return concat(Bytes(RING_SIZE + 40, ' '), test_support::bytes_of("x   ")); }},
      {"one byte run at distance 0", [] { return Bytes(100000, 0x00); }},
      {"two byte period", [] { return repeated(5000, "ab"); }},
      {"ends with 2 bytes of a match", [] { return test_support::bytes_of("abcdefab"); }},
      {"ends with exactly 3 bytes of a match", [] { return test_support::bytes_of("abcdefabc"); }},
      {"ends inside a long match", [&] { return concat(random_4096, Bytes(random_4096.begin(), random_4096.begin() + 100)); }},
      {"copy at the farthest distance", [&] { return concat(random_4096, random_4096); }},
      {"copy just beyond the farthest distance", [&] { return concat(concat(random_4096, Bytes{7}), random_4096); }},
      {"words, rebuilds the tree", [] { return word_text(150000, 5); }},
      {"random, rebuilds the tree", [] { return lzhuf_test::random_bytes(40000, 6); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(round_trips(c.make(), GetParam()));
  }
}

// The finder reads the first bytes from a copy that starts with the spaces
// and the rest from the input itself; the optimal parse works in blocks of
// 4,096 positions looking 30 further. Matches cross all these edges here.
TEST_P(LzhufEncoderParseTest, SizesAroundBlockEdgesRoundTrip) {
  for (const std::size_t size : {RING_SIZE - 1, RING_SIZE, RING_SIZE + 1, RING_SIZE + 29, RING_SIZE + 30,
                                 RING_SIZE + 31, 2 * RING_SIZE - 1, 2 * RING_SIZE + 30, 2 * RING_SIZE + 61}) {
    SCOPED_TRACE(size);
    EXPECT_TRUE(round_trips(repeated(size, "0123456789abcdefghijklmnopqrstuvwxyz-=+"), GetParam()));
    EXPECT_TRUE(round_trips(word_text(size, static_cast<std::uint32_t>(size)), GetParam()));
  }
}

// Short inputs over tiny alphabets (spaces among them, to meet the initial
// spaces): runs, overlaps and inputs ending inside matches in every mix.
TEST_P(LzhufEncoderParseTest, ManySmallRandomInputsRoundTrip) {
  std::mt19937 generator(1994);
  const std::string alphabet = " ab\xFF";
  for (int n = 0; n < 1500; ++n) {
    const std::size_t size = n % 100 == 0 ? 1000 + generator() % 4000 : generator() % 200;
    const std::size_t letters = 1 + generator() % alphabet.size();
    Bytes input(size);
    for (auto& byte : input) byte = static_cast<std::uint8_t>(alphabet[generator() % letters]);
    const auto result = round_trips(input, GetParam());
    EXPECT_TRUE(result) << "input number " << n;
    if (!result) break;
  }
}

// A stream of literals only still decodes, but is no compression: each
// parse must find what the data offers, also at the farthest distance.
TEST_P(LzhufEncoderParseTest, FindsRepeatsUpToTheFarthestDistance) {
  const Bytes random_4096 = lzhuf_test::random_bytes(RING_SIZE, 21);
  EXPECT_LT(pellarc::lzhuf_encode(concat(random_4096, random_4096), GetParam()).size(), RING_SIZE + 600);
  EXPECT_LT(pellarc::lzhuf_encode(Bytes(100000, 0x00), GetParam()).size(), 100000u / 30 * 2);
}

std::string parse_name(const ::testing::TestParamInfo<LzhufParse>& parse) {
  switch (parse.param) {
    case LzhufParse::greedy: return "Greedy";
    case LzhufParse::lazy: return "Lazy";
    case LzhufParse::optimal: return "Optimal";
    case LzhufParse::best: return "Best";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(AllParses, LzhufEncoderParseTest,
                         ::testing::Values(LzhufParse::greedy, LzhufParse::lazy, LzhufParse::optimal,
                                                           LzhufParse::best),
                         parse_name);

// Pricing must pay off where the data offers choices (word text, the
// low-entropy reference input, a program), looking a byte ahead must not
// lose, and the best parse's wider search and finer prices must not lose
// to the default's.
TEST(LzhufEncoderSizeTest, OptimalParseIsSmallestOnRedundantData) {
  Bytes program = test_support::read_file("/proc/self/exe");
  program.resize(std::min<std::size_t>(program.size(), 300000));
  for (const Bytes& input : {word_text(200000, 9),
                             test_support::read_file(lzhuf_test::vector_path("lowent200k.bin")), program}) {
    const std::size_t greedy = pellarc::lzhuf_encode(input, LzhufParse::greedy).size();
    const std::size_t lazy = pellarc::lzhuf_encode(input, LzhufParse::lazy).size();
    const std::size_t optimal = pellarc::lzhuf_encode(input).size();
    const std::size_t best = pellarc::lzhuf_encode(input, LzhufParse::best).size();
    EXPECT_LE(best, optimal);
    EXPECT_LT(optimal, lazy);
    EXPECT_LE(lazy, greedy);
  }
}

// For every length the optimal parse may use, the finder reports the
// nearest source: a longer match farther back only adds longer lengths.
TEST(LzhufMatchFinderTest, ReportsTheNearestSourceOfEachLength) {
  const Bytes input = test_support::bytes_of("abcde1abc2abcd3abcde");
  pellarc::LzhufMatchFinder finder(input, 64);
  finder.skip(15);
  pellarc::LzhufMatch matches[pellarc::MAX_MATCHES_PER_POSITION];
  ASSERT_EQ(finder.find_matches(matches), 2u);
  // Distance d copies from d + 1 bytes back: "abcd3" is 5 back, "abcde1" 15.
  EXPECT_EQ(matches[0].length, 4);
  EXPECT_EQ(matches[0].distance, 4);
  EXPECT_EQ(matches[1].length, 5);
  EXPECT_EQ(matches[1].distance, 14);
}

TEST(LzhufMatchFinderTest, MatchesTheInitialSpacesButNotPastTheInput) {
  const Bytes input = test_support::bytes_of("    x");
  pellarc::LzhufMatchFinder finder(input, 64);
  ASSERT_EQ(finder.position(), RING_START);
  pellarc::LzhufMatch matches[pellarc::MAX_MATCHES_PER_POSITION];
  const unsigned count = finder.find_matches(matches);
  ASSERT_GE(count, 1u);
  EXPECT_EQ(matches[count - 1].length, 4);  // the fifth byte differs
  EXPECT_EQ(matches[count - 1].distance, 0);
  finder.skip(2);
  EXPECT_EQ(finder.find_matches(matches), 0u);  // two bytes left: no match
}

}  // namespace
