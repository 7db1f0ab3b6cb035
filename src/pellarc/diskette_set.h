// Puts an archive's volumes onto a set of diskette images, one volume per
// freshly formatted diskette (PREFIX1.IMG, PREFIX2.IMG, ...), so that an
// emulator can mount the set as drive A and the installer can read it as
// a diskette changer. The first diskette holds the archive (or the
// self-extracting program) under its 8.3 name, each later one the next
// volume under the volume name (GAME.002, ...).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "media/fat_image_writer.h"
#include "pellarc/archive_writer.h"

namespace pellarc {

// Image n of the set: PREFIX followed by n and ".IMG".
std::filesystem::path diskette_image_path(const std::string& prefix, int number);

// The name the archive has on its first diskette: the base name of
// `output`, upper-cased. ToolError when it is not an 8.3 name.
std::string diskette_file_name(const std::string& output);

// Writes every volume onto an image of its own. The images are written
// under temporary names and renamed only when all of them are complete:
// a failure leaves no half-written image and no image of the earlier set
// replaced. Images of an earlier, longer set (PREFIX9.IMG) are named in a
// warning and left alone. Returns the paths written, in volume order.
std::vector<std::filesystem::path> write_diskette_set(const std::string& prefix, const media::DisketteGeometry& geometry,
                                                      const std::string& first_file_name,
                                                      const std::vector<Bytes>& volumes);

}  // namespace pellarc
