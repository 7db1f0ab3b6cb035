// The LZHUF encoder's best parse. The input is cut into blocks; for each
// block the matches of every position are found first, then the cheapest
// sequence of literals and matches through the block is chosen, pricing
// literals and match lengths from the adaptive code as it stands at the
// start of the block and distances with the fixed distance code. Each block
// looks 30 positions past its end, so its last symbol is chosen knowing
// what follows, and those positions are parsed again with the next block.
// The buffers hold one block: about half a megabyte, whatever the input size.
#pragma once

#include <cstdint>
#include <span>

#include "codec/lzhuf_match_finder.h"
#include "codec/lzhuf_symbol_writer.h"

namespace pellarc {

// How the parse prices literals and match lengths.
enum class LzhufPricing {
  code_lengths,  // what each costs now: its code's length
  blended,  // the code's length averaged with the symbol's share of the weights
};

// Parses the whole input, `finder` standing at its first byte, and sends
// every symbol to `writer` (which the caller finishes).
void parse_optimal(std::span<const std::uint8_t> input, LzhufMatchFinder& finder, LzhufSymbolWriter& writer,
                   LzhufPricing pricing);

}  // namespace pellarc
