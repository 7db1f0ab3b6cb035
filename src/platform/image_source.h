// The installer's source of disk image bytes: an image file on the host,
// read with pread() at the offsets the media layer asks for, so that an
// image is never held in memory. Images are opened through a small fixed
// pool (one slot per drive letter: a changer keeps one image open).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "media/image_changer.h"

namespace pinstall {

// Whether `host_path` names a regular file (after links), the only thing
// that can be an image.
bool is_image_file(const char* host_path);

// One open image file.
class HostImage final : public media::ImageBytes {
 public:
  bool in_use() const { return descriptor_ >= 0; }
  // Only a regular file opens, and the open never waits.
  bool open(const char* host_path);
  void close();

  std::uint64_t size() const override { return size_; }
  bool read_at(std::uint64_t offset, void* out, std::size_t count) override;

 private:
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

// The opener of every image drive's changer; its owner keeps it alive as
// long as the changers (image_drives.cpp holds both).
class HostImageOpener final : public media::ImageOpener {
 public:
  static constexpr std::size_t SLOTS = 26;  // one open image per drive letter

  media::ImageBytes* open(const char* host_path) override;
  void close(media::ImageBytes* image) override;

 private:
  std::array<HostImage, SLOTS> images_;
};

}  // namespace pinstall
