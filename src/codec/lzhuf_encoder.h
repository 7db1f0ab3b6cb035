// LZHUF encoder for the installer's variant: longest match 30, threshold 2,
// no size prefix, the code bits flushed into the last byte. Every parse
// gives a stream the installer's decoder restores byte for byte; they
// differ in size and speed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellarc {

enum class LzhufParse {
  greedy,  // the longest match at each position: the fastest
  lazy,  // a match waits a byte when the next position has a longer one
  optimal,  // the cheapest path through each block, priced with the codes as they stand
  best,  // the optimal parse over every match in the window, with finer prices: the smallest, and slower
};

std::vector<std::uint8_t> lzhuf_encode(std::span<const std::uint8_t> input,
                                       LzhufParse parse = LzhufParse::optimal);

}  // namespace pellarc
