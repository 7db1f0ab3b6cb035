// Where a reader gets the bytes of a disk image: each program hands the
// media layer its own source (a descriptor read with pread, a file held by
// the archive tool, bytes in memory), so the layer itself makes no host
// calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace media {

class ImageBytes {
 public:
  virtual std::uint64_t size() const = 0;
  // All `count` bytes at `offset`, or false (nothing promised in `out`).
  virtual bool read_at(std::uint64_t offset, void* out, std::size_t count) = 0;

 protected:
  ~ImageBytes() = default;
};

}  // namespace media
