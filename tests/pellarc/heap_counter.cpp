/*
 * Replaces the global operator new and delete so that each block carries its requested size in a
 * header placed just before the pointer handed out. Delete subtracts exactly what new added to
 * live_bytes, and new raises peak_bytes whenever live_bytes passes it. The array and sized forms
 * forward to the plain pair, so every form updates the same two counters. heap_in_use and
 * heap_peak read the counters; reset_heap_peak lets a test measure the peak of one stretch of
 * code.
 */
#include "heap_counter.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t live_bytes = 0;
std::size_t peak_bytes = 0;
// Room in front of each block for its size, kept at malloc's alignment.
constexpr std::size_t HEADER = alignof(std::max_align_t);

}  // namespace

namespace pellarc_test {

std::size_t heap_in_use() { return live_bytes; }
std::size_t heap_peak() { return peak_bytes; }
void reset_heap_peak() { peak_bytes = live_bytes; }

}  // namespace pellarc_test

void* operator new(std::size_t size) {
  auto* block = static_cast<unsigned char*>(std::malloc(size + HEADER));
  if (block == nullptr) throw std::bad_alloc();
  *reinterpret_cast<std::size_t*>(block) = size;
  live_bytes += size;
  if (live_bytes > peak_bytes) peak_bytes = live_bytes;
  // Skipping a header of alignof(max_align_t) bytes keeps the returned pointer at malloc's
  // alignment.
  return block + HEADER;
}
void operator delete(void* pointer) noexcept {
  if (pointer == nullptr) return;
  unsigned char* block = static_cast<unsigned char*>(pointer) - HEADER;
  // Reads back the size stored by operator new, so this works even for delete forms that are not
  // told the size.
  live_bytes -= *reinterpret_cast<std::size_t*>(block);
  std::free(block);
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete[](void* pointer) noexcept { operator delete(pointer); }
// The size passed to sized delete is ignored; the size stored in the header is used instead.
void operator delete(void* pointer, std::size_t) noexcept { operator delete(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { operator delete(pointer); }
