// Drives that hold diskette images: one changer (media/image_changer.h)
// per such drive letter, opening its images through image_source.h.
//
// Each insertion of a diskette, or reading of the same one afresh, gives
// the drive a new generation: a file opened before it reads as a file on a
// diskette that was taken out (its reads fail), never as bytes of another
// image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/fat_volume.h"

namespace pinstall {

// The drive holds `host_paths` (in order, the first inserted), replacing
// any set it held.
void load_image_drive(char letter, std::vector<std::string> host_paths);
void unload_image_drive(char letter);
void unload_image_drives();

// The inserted image's volume; nullptr when the drive holds no images or
// the inserted one cannot be read (a damaged diskette).
media::FatVolume* inserted_volume(char letter);
std::uint32_t image_drive_generation(char letter);

// `image_path` is relative to the image's root. Keeps the inserted image
// when it holds the file, else inserts the first of the set that does;
// false when none does (the inserted one then stays).
bool insert_image_holding(char letter, const char* image_path);
// The next image of the set in turn, read afresh.
void insert_next_image(char letter);

}  // namespace pinstall
