// The diskette changer: one open image and one mounted volume at a time.
#include "media/image_changer.h"

#include <utility>

namespace media {

ImageChanger::ImageChanger(ImageOpener& opener, std::vector<std::string> host_paths)
    : opener_(opener), host_paths_(std::move(host_paths)) {
  if (!host_paths_.empty()) insert(0);
}

ImageChanger::~ImageChanger() { eject(); }

FatVolume* ImageChanger::inserted() { return volume_.mounted() ? &volume_ : nullptr; }

void ImageChanger::eject() {
  volume_.unmount();
  if (image_ != nullptr) opener_.close(image_);
  image_ = nullptr;
}

// Reads the image afresh, as a drive does after a diskette change.
void ImageChanger::insert(std::size_t index) {
  eject();
  inserted_index_ = index;
  image_ = opener_.open(host_paths_[index].c_str());
  if (image_ != nullptr) volume_.mount(*image_);
}

bool ImageChanger::insert_holding(std::string_view dos_path) {
  if (host_paths_.empty()) return false;
  FatEntry entry;
  if (volume_.mounted() && volume_.find(dos_path, entry)) return true;
  const std::size_t before = inserted_index_;
  for (std::size_t index = 0; index < host_paths_.size(); ++index) {
    if (index == before) continue;
    insert(index);
    if (volume_.mounted() && volume_.find(dos_path, entry)) return true;
  }
  insert(before);
  return false;
}

void ImageChanger::insert_next() {
  if (host_paths_.empty()) return;
  insert((inserted_index_ + 1) % host_paths_.size());
}

}  // namespace media
