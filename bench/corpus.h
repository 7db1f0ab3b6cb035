// Deterministic corpora for the throughput benchmarks: generated text,
// structured binary records, and incompressible bytes, in the proportions
// of a typical product's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bench {

// Four megabytes, made once.
const std::vector<std::uint8_t>& mixed_corpus();

// `size` bytes in the same proportions; each seed gives other bytes.
std::vector<std::uint8_t> mixed_bytes(std::size_t size, std::uint64_t seed);

// `size` bytes of the corpus's text alone: words, spaces and CR LF lines.
std::vector<std::uint8_t> text_bytes(std::size_t size, std::uint64_t seed);

}  // namespace bench
