/*
 * Serves the baseline decoder packed bytes from a pointer into memory and collects its output in a
 * 16,384-byte buffer. The buffer is copied to the start of file each time it holds a full block or
 * the rest of the entry. baseline_memory_io sets the pointer and clears both counters, so it comes
 * before each entry.
 */
#include "baseline_memory.h"

#include <cstring>

namespace bench {

namespace {

std::uint8_t read_from_memory(void* context, std::uint32_t) { return *static_cast<BaselineMemory*>(context)->packed++; }

// write_output_byte, step by step, with a memory file.
void write_to_memory(void* context, std::uint8_t byte, std::uint32_t entry_size) {
  auto& memory = *static_cast<BaselineMemory*>(context);
  if (static_cast<std::uint32_t>(memory.output_count) < entry_size) memory.output_buffer[memory.output_count++] = byte;
  const std::uint32_t unflushed = entry_size - memory.output_flushed;
  const auto limit = static_cast<std::int16_t>(unflushed <= memory.output_buffer.size() ? unflushed : memory.output_buffer.size());
  if (memory.output_count < limit) return;
  std::memcpy(memory.file.data(), memory.output_buffer.data(), static_cast<std::size_t>(memory.output_count));
  memory.output_flushed += static_cast<std::uint32_t>(memory.output_count);
  memory.output_count = 0;
  // Back to 0 once an entry is all out, so the next entry's limits start fresh: 20,000 bytes go as
  // 16,384, then 3,616.
  if (memory.output_flushed >= entry_size) memory.output_flushed = 0;
}

}  // namespace

BaselineIo baseline_memory_io(BaselineMemory& memory, const std::uint8_t* packed) {
  memory.packed = packed;
  memory.output_count = 0;
  memory.output_flushed = 0;
  return {read_from_memory, write_to_memory, &memory, nullptr};
}

}  // namespace bench
