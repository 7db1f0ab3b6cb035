// The installer's source of disk image bytes: an image file on the host,
// read with pread() at the offsets the media layer asks for, so that an
// image is never held in memory. Images are opened through a small fixed
// pool (one slot per drive letter: a changer keeps one image open).
#pragma once

#include "media/image_changer.h"

namespace pinstall {

// Whether `host_path` names a regular file (after links), the only thing
// that can be an image. Opening it never waits.
bool is_image_file(const char* host_path);

// The opener every image drive's changer uses.
media::ImageOpener& host_image_opener();

}  // namespace pinstall
