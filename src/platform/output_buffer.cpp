// Buffered output to a file descriptor or a captured string.
#include "platform/output_buffer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pinstall {

void write_all(int fd, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(fd, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    // A partial write moves on past what went out: of 4096 bytes asked, 1000 written, the next
    // write starts at byte 1000 with 3096.
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

void buffer_flush(OutputBuffer& buffer) {
  // A capture string wins over the descriptor.
  if (buffer.capture != nullptr) {
    buffer.capture->append(buffer.bytes, buffer.used);
  } else if (buffer.fd >= 0) {
    write_all(buffer.fd, buffer.bytes, buffer.used);
  }
  // Emptied even when nothing went out (fd -1, or a failing write), so those bytes are dropped.
  buffer.used = 0;
}

void buffer_append(OutputBuffer& buffer, std::string_view text) {
  while (!text.empty()) {
    // Flushes only a full buffer: 5000 bytes into an empty one copy 4096, flush, then 904 wait for
    // the next flush.
    if (buffer.used == OutputBuffer::CAPACITY) buffer_flush(buffer);
    const std::size_t part = std::min(text.size(), OutputBuffer::CAPACITY - buffer.used);
    std::memcpy(buffer.bytes + buffer.used, text.data(), part);
    buffer.used += part;
    text.remove_prefix(part);
  }
}

}  // namespace pinstall
