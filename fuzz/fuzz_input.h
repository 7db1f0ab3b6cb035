// Takes a fuzz input apart: control bytes first, then the payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzz_support {

class InputReader {
 public:
  InputReader(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}
  // The next byte, 0 once the input is used up.
  std::uint8_t byte() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  std::uint16_t u16() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }
  std::uint32_t u32() {
    const std::uint32_t low = u16();
    return low | (static_cast<std::uint32_t>(u16()) << 16);
  }
  std::span<const std::uint8_t> take(std::size_t count) {
    const std::size_t n = count < rest().size() ? count : rest().size();
    const std::span<const std::uint8_t> taken = bytes_.subspan(at_, n);
    at_ += n;
    return taken;
  }
  std::span<const std::uint8_t> rest() const { return bytes_.subspan(at_); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

}  // namespace fuzz_support
