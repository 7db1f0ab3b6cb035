// A fixed buffer that collects output for one file descriptor (or, for
// tests, a string) and hands it on in large blocks.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pinstall {

struct OutputBuffer {
  static constexpr std::size_t CAPACITY = 4096;
  int fd = -1;                       // where flush writes; -1: nowhere
  std::string* capture = nullptr;    // when set, flush appends here instead
  std::size_t used = 0;
  char bytes[CAPACITY];
};

void buffer_append(OutputBuffer& buffer, std::string_view text);
void buffer_flush(OutputBuffer& buffer);

// Writes everything, retrying after signals; a failing descriptor is left
// alone (a vanished terminal must not stop an installation).
void write_all(int fd, const char* bytes, std::size_t count);

}  // namespace pinstall
