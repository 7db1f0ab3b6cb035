// Image files read with pread(): the descriptor's offset never moves, so
// every read stands on its own.
#include "platform/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

namespace pinstall {

namespace {

constexpr std::size_t IMAGE_SLOTS = 26;  // one open image per drive letter

class HostImage final : public media::ImageBytes {
 public:
  bool in_use() const { return descriptor_ >= 0; }

  bool open(const char* host_path) {
    int descriptor;
    do {
      descriptor = ::open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) return false;
    struct stat info;
    // Only a regular file: a FIFO or device under an image's name is no image.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(descriptor);
      return false;
    }
    descriptor_ = descriptor;
    size_ = static_cast<std::uint64_t>(info.st_size);
    return true;
  }

  void close() {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    size_ = 0;
  }

  std::uint64_t size() const override { return size_; }

  bool read_at(std::uint64_t offset, void* out, std::size_t count) override {
    if (descriptor_ < 0 || offset > size_ || count > size_ - offset) return false;
    auto* bytes = static_cast<std::uint8_t*>(out);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(descriptor_, bytes + done, count - done, static_cast<off_t>(offset + done));
      if (got > 0) {
        done += static_cast<std::size_t>(got);
      } else if (got == 0 || errno != EINTR) {
        return false;  // the file shrank under us, or the host failed
      }
    }
    return true;
  }

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

class HostImageOpener final : public media::ImageOpener {
 public:
  media::ImageBytes* open(const char* host_path) override {
    for (HostImage& image : images_) {
      if (!image.in_use()) return image.open(host_path) ? &image : nullptr;
    }
    return nullptr;
  }

  void close(media::ImageBytes* image) override {
    for (HostImage& slot : images_) {
      if (&slot == image) slot.close();
    }
  }

 private:
  std::array<HostImage, IMAGE_SLOTS> images_;
};

HostImageOpener opener;

}  // namespace

bool is_image_file(const char* host_path) {
  struct stat info;
  return host_path != nullptr && ::stat(host_path, &info) == 0 && S_ISREG(info.st_mode);
}

media::ImageOpener& host_image_opener() { return opener; }

}  // namespace pinstall
