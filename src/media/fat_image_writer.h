// Makes diskette images: a blank FAT12 file system of one of the standard
// PC diskette formats, formatted as DOS formats a diskette (boot sector
// with its parameter block, two FATs, an empty root directory), with files
// stored in its root directory in contiguous clusters. The archive tool
// writes its volumes onto such images so that an emulator or the installer
// can mount them as a diskette set. The whole image is built in memory
// (1.44 MB at most); the caller writes it out.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace media {

// The parameters that tell one diskette format from another; everything
// else (512-byte sectors, one reserved sector, two FATs) is common to all.
struct DisketteGeometry {
  std::string_view name;  // "360K", "720K", "1.2M", "1.44M"
  std::uint16_t total_sectors;
  std::uint8_t sectors_per_cluster;
  std::uint16_t root_entries;
  std::uint8_t media_byte;
  std::uint16_t sectors_per_fat;
  std::uint16_t sectors_per_track;
  std::uint16_t heads;
};

// The formats DOS's FORMAT makes by default on 5.25" and 3.5" drives.
inline constexpr std::array<DisketteGeometry, 4> DISKETTE_GEOMETRIES{{
    {"360K", 720, 2, 112, 0xFD, 2, 9, 2},
    {"720K", 1440, 2, 112, 0xF9, 3, 9, 2},
    {"1.2M", 2400, 1, 224, 0xF9, 7, 15, 2},
    {"1.44M", 2880, 1, 224, 0xF0, 9, 18, 2},
}};

// The format of that name (letter case ignored), or nullptr.
const DisketteGeometry* find_diskette_geometry(std::string_view name);

// Bytes a blank diskette of the format holds for files: its data clusters.
std::uint32_t blank_capacity(const DisketteGeometry& geometry);
// Bytes of the clusters a file of `size` bytes takes on it.
std::uint32_t space_taken(const DisketteGeometry& geometry, std::uint64_t size);

// A name is not 8.3, is stored twice, or the files do not fit.
struct FatImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The 11 bytes of a directory entry's name ("GAME    EXE") for an 8.3
// name; ASCII letters are made upper-case. FatImageError when the name is
// not 8.3: 1 to 8 characters, optionally a dot and 1 to 3 more, none of
// them a space, a control byte or one of "*+,./:;<=>?[\]|.
std::array<char, 11> directory_name(std::string_view name);

class FatImageWriter {
 public:
  // A freshly formatted diskette. `serial` is the volume serial number;
  // `label` (up to 11 characters, upper-cased) is stored in the boot
  // sector and as the root directory's label entry when not empty.
  FatImageWriter(const DisketteGeometry& geometry, std::uint32_t serial, std::string_view label = {});

  // Stores a file in the root directory, its data in the next free
  // clusters, one after the other. `date` and `time` are DOS packed
  // stamps. FatImageError when the name is not 8.3 or already stored, the
  // root directory is full or the free clusters do not hold the data.
  void add_file(std::string_view name, std::span<const std::uint8_t> data, std::uint16_t date, std::uint16_t time);

  // Bytes still free for files.
  std::uint32_t free_bytes() const;
  // The whole image, ready to be written to a file.
  const std::vector<std::uint8_t>& bytes() const { return image_; }

 private:
  std::uint32_t cluster_bytes() const;
  std::uint32_t cluster_count() const;
  std::uint8_t* root_entry(std::size_t index);
  std::uint8_t* free_root_entry();
  void set_fat_entry(std::uint32_t cluster, std::uint16_t value);

  DisketteGeometry geometry_;
  std::vector<std::uint8_t> image_;
  std::uint32_t next_free_cluster_;
};

}  // namespace media
