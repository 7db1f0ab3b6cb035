// LZHUF encoder for the installer's variant: longest match 30, threshold 2,
// no size prefix, the code bits flushed into the last byte.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellarc {

std::vector<std::uint8_t> lzhuf_encode(std::span<const std::uint8_t> input);

}  // namespace pellarc
