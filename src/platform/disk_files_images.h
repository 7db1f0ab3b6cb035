// Files on image drives for the disk and file services: opening a DOS path
// inside the inserted image, reading at an offset, and the handles that
// only measure a file. Nothing here writes: an image drive is a
// write-protected diskette.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/fat_volume.h"
#include "platform/disk_files.h"

namespace pinstall {

// An open file on an image drive, and the diskette it was opened on.
struct ImageFile {
  char letter = '\0';
  std::uint32_t generation = 0;
  media::FatFile file{};
};

// Whether `path` is a DOS path on a drive that holds images.
bool is_on_image_drive(const char* path);

// Opens a file (not a directory) of the inserted image; false when it is
// not there or the image cannot be read.
bool open_image_file(const char* path, ImageFile& file);
// Up to `count` bytes at `offset`; short at the end of the file (then
// `met_end`) or when the file is damaged or its diskette was changed.
std::size_t read_image_file(ImageFile& file, std::int64_t offset, std::uint8_t* out, std::size_t count,
                            bool& met_end);

// Handles of files on image drives lie above every descriptor the host
// hands out.
inline constexpr int FIRST_IMAGE_HANDLE = 0x40000000;
bool is_image_handle(int handle);
int open_image_handle(const char* path);  // -1 on failure
std::int32_t image_handle_length(int handle);
void close_image_handle(int handle);

// disk_free of an image drive: from the inserted image's FAT.
DiskFree image_disk_free(char letter);

}  // namespace pinstall
