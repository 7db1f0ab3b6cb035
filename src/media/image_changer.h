// A set of disk images for one drive letter, used like a diskette changer:
// the first image is in the drive at start; the changer can insert the
// image that holds a file, or the next one in turn. It keeps one image open
// at a time and one mounted volume, opening images through the program's
// own ImageOpener.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "media/fat_volume.h"
#include "media/image_bytes.h"

namespace media {

class ImageOpener {
 public:
  // nullptr when the image cannot be opened.
  virtual ImageBytes* open(const char* host_path) = 0;
  virtual void close(ImageBytes* image) = 0;

 protected:
  ~ImageOpener() = default;
};

class ImageChanger {
 public:
  // `host_paths` in the set's order; the first is inserted at once.
  ImageChanger(ImageOpener& opener, std::vector<std::string> host_paths);
  ~ImageChanger();
  ImageChanger(const ImageChanger&) = delete;
  ImageChanger& operator=(const ImageChanger&) = delete;

  // The inserted image's volume; nullptr when that image cannot be opened
  // or is not a sound volume (a damaged diskette).
  FatVolume* inserted();
  // Keeps the inserted image when it holds `dos_path`, else inserts the
  // first image of the set that does; false when none does, and then the
  // inserted image stays (read afresh).
  bool insert_holding(std::string_view dos_path);
  // The next image in turn, after the last the first, read afresh.
  void insert_next();
  std::size_t image_count() const { return host_paths_.size(); }
  std::size_t inserted_index() const { return inserted_index_; }

 private:
  void insert(std::size_t index);
  void eject();

  ImageOpener& opener_;
  std::vector<std::string> host_paths_;
  std::size_t inserted_index_ = 0;
  ImageBytes* image_ = nullptr;
  FatVolume volume_;
};

}  // namespace media
