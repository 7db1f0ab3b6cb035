// A deterministic corpus of a few megabytes for the throughput benchmarks:
// generated text, structured binary records, and incompressible bytes, in
// the proportions of a typical product's files.
#pragma once

#include <cstdint>
#include <vector>

namespace bench {

const std::vector<std::uint8_t>& mixed_corpus();

}  // namespace bench
