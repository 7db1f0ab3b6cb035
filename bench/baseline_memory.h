// The baseline decoder's source and output as the benchmarks give them: the
// installer's operations, in memory. A packed byte per call from memory,
// and write_output_byte's buffer, whose write copies a full block (or an
// entry's last) to a memory file instead of a disk file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "baseline_decoder.h"

namespace bench {

struct BaselineMemory {
  const std::uint8_t* packed = nullptr;
  std::array<std::uint8_t, 16384> output_buffer{};
  std::int16_t output_count = 0;
  std::uint32_t output_flushed = 0;
  std::array<std::uint8_t, 16384> file{};
};

// Ready for an entry whose packed bytes start at `packed`; the io to pass.
BaselineIo baseline_memory_io(BaselineMemory& memory, const std::uint8_t* packed);

}  // namespace bench
