// Disk images made by the real tools (dosfstools' mkfs.fat, mtools' mcopy,
// mmd, mdel), for every test that reads images: blank diskettes of each
// standard format, a FAT16 hard-disk image, and files and directories put
// on them by path. A tool that fails fails the test (and throws, so that a
// fixture stops there).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "media/image_bytes.h"

namespace test_support {

// A standard diskette format, as DOS formats it.
struct DisketteGeometry {
  const char* label;  // "360K", "1.44M", ...
  unsigned kilobytes;
  unsigned heads;
  unsigned sectors_per_track;
  unsigned sectors_per_cluster;
  unsigned root_entries;
  unsigned media_byte;
};

inline constexpr std::array<DisketteGeometry, 8> DISKETTE_GEOMETRIES = {{
    {"160K", 160, 1, 8, 1, 64, 0xFE},
    {"180K", 180, 1, 9, 1, 64, 0xFC},
    {"320K", 320, 2, 8, 2, 112, 0xFF},
    {"360K", 360, 2, 9, 2, 112, 0xFD},
    {"720K", 720, 2, 9, 2, 112, 0xF9},
    {"1.2M", 1200, 2, 15, 1, 224, 0xF9},
    {"1.44M", 1440, 2, 18, 1, 224, 0xF0},
    {"2.88M", 2880, 2, 36, 2, 240, 0xF0},
}};

// The geometry of a size in kilobytes (160 ... 2880); throws for others.
const DisketteGeometry& diskette_geometry(unsigned kilobytes);

// A file to put on an image: `dos_path` from the root with `/` or `\`
// ("SUB/DEEP/FILE.TXT"); missing directories on the way are made.
struct ImageFile {
  std::string dos_path;
  std::vector<std::uint8_t> bytes;
};

// A blank formatted diskette image (FAT12) of `kilobytes`.
void make_blank_diskette(const std::filesystem::path& image, unsigned kilobytes);
// A blank formatted FAT16 hard-disk image of `megabytes` (16 or more).
void make_fat16_image(const std::filesystem::path& image, unsigned megabytes);
// A hard-disk image of `megabytes` (16 or more) with a partition table
// whose first entry is a FAT16 volume from sector 63, as DOS's FDISK lays
// it out. Returns the name mtools knows the volume by ("IMAGE@@OFFSET"),
// for add_image_file and the others.
std::filesystem::path make_partitioned_image(const std::filesystem::path& image, unsigned megabytes);
// A diskette image of `kilobytes` holding `files`, written in order.
void make_diskette_image(const std::filesystem::path& image, unsigned kilobytes, const std::vector<ImageFile>& files);

void add_image_file(const std::filesystem::path& image, const ImageFile& file);
void make_image_directory(const std::filesystem::path& image, const std::string& dos_path);
void delete_image_file(const std::filesystem::path& image, const std::string& dos_path);

// Runs a tool (searched on PATH) with mtools' image checks relaxed and
// code page 437 for names; returns its standard output and error. The
// test fails (and this throws) when it exits non-zero.
std::string run_image_tool(const std::vector<std::string>& arguments);

// The bytes free on the image as mtools' minfo reports them (free clusters
// times the cluster size).
std::uint64_t mtools_free_bytes(const std::filesystem::path& image);

// Patterned bytes that differ from cluster to cluster, so that a cluster
// read from the wrong place shows.
std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint32_t seed);

// An image's bytes in memory for the readers, counting the reads and
// noting any that asks for bytes outside the image (the readers must never).
class ImageInMemory final : public media::ImageBytes {
 public:
  explicit ImageInMemory(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  explicit ImageInMemory(const std::filesystem::path& image);
  std::uint64_t size() const override { return bytes_.size(); }
  bool read_at(std::uint64_t offset, void* out, std::size_t count) override;
  std::vector<std::uint8_t>& bytes() { return bytes_; }
  std::size_t reads = 0;
  bool read_outside = false;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace test_support
