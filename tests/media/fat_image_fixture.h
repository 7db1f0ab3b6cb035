// What the image readers' tests share: a volume mounted on an image in
// memory, whole-file reads, and where the boot sector puts the FAT and the
// data area, so that a test can damage an image byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/fat_volume.h"
#include "support/diskette_images.h"
#include "support/test_support.h"

namespace media_test {

struct FileRead {
  std::vector<std::uint8_t> bytes;
  bool damaged = false;
};

// Reads a whole file in `block` byte pieces.
inline FileRead read_whole(media::FatVolume& volume, const media::FatEntry& entry, std::size_t block = 16384) {
  FileRead result;
  media::FatFile file;
  EXPECT_TRUE(volume.open_file(entry, file));
  std::vector<std::uint8_t> buffer(block);
  for (;;) {
    const std::size_t got = volume.read(file, buffer.data(), buffer.size());
    result.bytes.insert(result.bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < buffer.size()) break;
  }
  result.damaged = file.damaged;
  return result;
}

inline std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The layout a FAT12 diskette's boot sector gives.
struct Fat12Layout {
  std::size_t fat_offset;
  std::size_t root_offset;
  std::size_t data_offset;
  std::size_t cluster_bytes;

  explicit Fat12Layout(const std::vector<std::uint8_t>& image) {
    const std::size_t sector = u16_at(image, 0x0B);
    const std::size_t reserved = u16_at(image, 0x0E);
    const std::size_t root_bytes = u16_at(image, 0x11) * std::size_t{32};
    fat_offset = reserved * sector;
    root_offset = fat_offset + image[0x10] * u16_at(image, 0x16) * sector;
    data_offset = root_offset + (root_bytes + sector - 1) / sector * sector;
    cluster_bytes = sector * image[0x0D];
  }
  // Where the root directory entry with these eleven name bytes is.
  std::size_t root_entry(const std::vector<std::uint8_t>& image, const char (&name)[12]) const {
    for (std::size_t at = root_offset; at < data_offset; at += 32)
      if (std::equal(name, name + 11, image.begin() + static_cast<std::ptrdiff_t>(at))) return at;
    ADD_FAILURE() << "no root entry " << name;
    return root_offset;
  }
  std::size_t cluster_offset(std::uint32_t cluster) const { return data_offset + (cluster - 2) * cluster_bytes; }
  // Sets a twelve-bit FAT entry in the first FAT.
  void set_fat(std::vector<std::uint8_t>& image, std::uint32_t cluster, std::uint16_t value) const {
    const std::size_t at = fat_offset + cluster + cluster / 2;
    const auto pair = static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
    const auto updated = static_cast<std::uint16_t>((cluster & 1) != 0 ? (pair & 0x000F) | (value << 4)
                                                                         : (pair & 0xF000) | (value & 0x0FFF));
    image[at] = static_cast<std::uint8_t>(updated);
    image[at + 1] = static_cast<std::uint8_t>(updated >> 8);
  }
};

// An image made by the tools, read into memory and mounted.
struct MountedImage {
  explicit MountedImage(const std::filesystem::path& path)
      : image(path), volume(std::make_unique<media::FatVolume>()) {}
  explicit MountedImage(std::vector<std::uint8_t> bytes)
      : image(std::move(bytes)), volume(std::make_unique<media::FatVolume>()) {}
  bool mount() { return volume->mount(image); }
  media::FatEntry entry(const std::string& path) {
    media::FatEntry found{};
    EXPECT_TRUE(volume->find(path, found)) << path;
    return found;
  }

  test_support::ImageInMemory image;
  std::unique_ptr<media::FatVolume> volume;
};

}  // namespace media_test
