// Image files read with pread(): the descriptor's offset never moves, so
// every read stands on its own.
#include "platform/image_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace pinstall {

bool is_image_file(const char* host_path) {
  struct stat info;
  return host_path != nullptr && ::stat(host_path, &info) == 0 && S_ISREG(info.st_mode);
}

bool HostImage::open(const char* host_path) {
  int descriptor;
  do {
    descriptor = ::open(host_path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  struct stat info;
  // A FIFO or device put where an image was is no image.
  if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  size_ = static_cast<std::uint64_t>(info.st_size);
  return true;
}

void HostImage::close() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  size_ = 0;
}

bool HostImage::read_at(std::uint64_t offset, void* out, std::size_t count) {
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

media::ImageBytes* HostImageOpener::open(const char* host_path) {
  for (HostImage& image : images_) {
    if (!image.in_use()) return image.open(host_path) ? &image : nullptr;
  }
  return nullptr;
}

void HostImageOpener::close(media::ImageBytes* image) {
  for (HostImage& slot : images_) {
    if (&slot == image) slot.close();
  }
}

}  // namespace pinstall
