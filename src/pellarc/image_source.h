// Archives on diskette images: the images named with --image form a set,
// as the diskettes of one drive do. An archive is named by its DOS path on
// the set (INSTALL.EXE, A:\SUB\GAME.PLC, sub/game.plc: any letter case, a
// drive letter accepted and ignored) and found on the first image of the
// set that holds it; its later volumes are looked for by the naming rule
// in the same directory of every image. Files are read in place through
// the media layer's FAT reader, never copied out. Single files on the set
// (those scan searches) are reached the same way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "pellarc/volume_files.h"

namespace pellarc {

// The volume files of `archive` (as named on the command line): on the
// host when `images` is empty, else on that image set. With images, an
// empty `archive` (or a drive letter alone, "A:") stands for the one
// archive the first image holds, found by content; ToolError when it
// holds none or several (naming them), when the archive is not on the set,
// or when an image cannot be read.
std::unique_ptr<VolumeFiles> archive_volume_files(const std::string& archive, const std::vector<std::string>& images);

// A file's path on an image set as a user names it (A:\SUB\GAME.PLC,
// sub/game.plc) in the form the set stores it: "SUB\GAME.PLC", code page
// 437, upper case, no drive or leading separator; ToolError when it cannot
// be a DOS name.
std::string dos_path_on_images(const std::string& named);

class ImageSet;

// Single files on an image set, for the verbs that read files rather than
// archives (scan). Each file's short_name() is "DISK1.IMG:\SUB\FILE.EXT".
class ImageSetFiles {
 public:
  explicit ImageSetFiles(const std::vector<std::string>& images);
  ~ImageSetFiles();
  ImageSetFiles(const ImageSetFiles&) = delete;
  ImageSetFiles& operator=(const ImageSetFiles&) = delete;

  std::size_t image_count() const;
  // The file named as ARCHIVE is named, on the first image that holds it;
  // ToolError when none does or an image cannot be read.
  std::unique_ptr<VolumeFile> open(const std::string& name);
  // Every file with data on image `index`, directories walked recursively
  // (a directory's files before its subdirectories); ToolError when the
  // image cannot be read.
  std::vector<std::unique_ptr<VolumeFile>> files_on(std::size_t index);

 private:
  std::shared_ptr<ImageSet> set_;
};

}  // namespace pellarc
