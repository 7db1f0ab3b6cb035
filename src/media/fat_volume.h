// A read-only FAT12 or FAT16 file system in a disk image: every diskette
// format from 160K to 2.88M (those of the first DOS versions, which carry
// no numbers in their boot sector, known by their size and media byte), any
// image with a sound boot sector, and the first FAT12/16 partition of a
// hard-disk image. Only the first FAT is held in memory (a fixed buffer),
// read when the first cluster chain is followed: a mount and a look in the
// root directory read the boot sector and root sectors alone, so probing a
// set of diskettes for a file costs little. Directories and files are read
// from the image as they are walked. Damage
// of any kind (a boot sector that does not add up, a cluster chain that
// loops, leaves the volume or ends before the file does, a directory that
// loops or is too long) makes the operation fail or the file read short
// with `damaged` set: never a hang, and never a read outside the image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "media/image_bytes.h"

namespace media {

struct VolumeNumbers;

struct FatEntry {
  char name[13];  // "NAME.EXT", DOS bytes (code page 437), as stored (upper case)
  std::uint8_t attributes;
  std::uint16_t time, date;
  std::uint32_t size;
  std::uint16_t first_cluster;
  bool is_directory() const;
};

// A walk through one directory. `root` is the fixed root directory area;
// otherwise the directory's clusters are followed, no further than its
// sound clusters (those before any damage in its chain).
struct DirectoryCursor {
  bool root = true;
  std::uint16_t cluster = 0;           // the cluster being walked (subdirectories)
  std::uint32_t cluster_index = 0;     // its place in the chain
  std::uint32_t sound_clusters = 0;    // clusters of the chain before any damage
  std::uint32_t entry_in_area = 0;     // entry index within the root area or the cluster
  std::uint32_t entries_seen = 0;
  bool ended = false;
  bool damaged = false;
};

// An open file: its entry and where reading stands.
struct FatFile {
  FatEntry entry{};
  std::uint32_t position = 0;
  std::uint16_t cluster = 0;         // the cluster holding `position`, when cluster_index < sound_clusters
  std::uint32_t cluster_index = 0;   // position / cluster size
  std::uint32_t sound_clusters = 0;  // clusters of the chain before any damage, at most the file's
  bool damaged = false;
};

struct FreeSpace {
  std::uint32_t free_clusters, total_clusters;
  std::uint16_t sectors_per_cluster, bytes_per_sector;
};

class FatVolume {
 public:
  // The largest FAT held: FAT16's 65,536 entries of two bytes.
  static constexpr std::size_t MAX_FAT_BYTES = 128 * 1024;
  static constexpr std::size_t MAX_SECTOR_BYTES = 4096;
  // DOS's limit for a subdirectory; a longer one is damaged.
  static constexpr std::uint32_t MAX_DIRECTORY_ENTRIES = 65536;

  // Checks the boot sector (and that the first FAT and the root directory
  // lie inside the image); false when `image` is not a sound FAT12/16
  // volume. The FAT itself is read on first use. The image must outlive
  // the mount.
  bool mount(ImageBytes& image);
  void unmount();
  bool mounted() const { return image_ != nullptr; }

  // `dos_path` relative to the root, components separated by `\` or `/`,
  // an optional leading separator; names matched without regard to DOS
  // letter case. "" is the root itself (a directory entry with no name).
  // False when missing or when a directory on the way is damaged.
  bool find(std::string_view dos_path, FatEntry& entry);

  // Lists a directory in its own order, skipping deleted entries, long-name
  // entries, the volume label, "." and "..". next_entry is false at the end
  // and on damage (then `cursor.damaged`).
  bool open_directory(std::string_view dos_path, DirectoryCursor& cursor);
  bool next_entry(DirectoryCursor& cursor, FatEntry& entry);

  // Reads a file by its chain. `read` is short at the end of the file, and
  // short with `file.damaged` set where the chain ends early, loops or
  // leaves the volume. Runs of consecutive clusters are one image read.
  bool open_file(const FatEntry& entry, FatFile& file);
  std::size_t read(FatFile& file, void* out, std::size_t count);
  // False past the end of the file.
  bool seek(FatFile& file, std::uint32_t position);

  // All zero when the FAT cannot be read.
  FreeSpace free_space();

 private:
  bool read_boot_sector();
  bool find_partition(const std::uint8_t* master_boot_record);
  bool read_volume(std::uint64_t offset, void* out, std::size_t count);
  bool lay_out(const VolumeNumbers& numbers);
  bool load_fat();
  std::uint32_t next_cluster(std::uint32_t cluster) const;
  bool is_data_cluster(std::uint32_t cluster) const;
  bool is_end_of_chain(std::uint32_t value) const;
  std::uint32_t count_sound_clusters(std::uint32_t first_cluster, std::uint32_t limit);
  std::uint64_t cluster_offset(std::uint32_t cluster) const;
  bool open_directory_entry(const FatEntry& directory, DirectoryCursor& cursor);
  bool next_raw_entry(DirectoryCursor& cursor, const std::uint8_t*& raw);
  const std::uint8_t* sector_at(std::uint64_t offset);

  ImageBytes* image_ = nullptr;
  std::uint64_t volume_offset_ = 0;  // where the volume begins in the image (a partition's start)
  std::uint64_t volume_bytes_ = 0;   // from there to the image's end
  bool fat16_ = false;
  std::uint32_t bytes_per_sector_ = 0;
  std::uint32_t sectors_per_cluster_ = 0;
  std::uint32_t cluster_bytes_ = 0;
  std::uint32_t cluster_count_ = 0;  // data clusters, numbered from 2
  std::uint32_t clusters_in_image_ = 0;  // of those, the ones wholly inside the image
  std::uint64_t root_offset_ = 0;
  std::uint32_t root_entries_ = 0;
  std::uint64_t data_offset_ = 0;

  std::uint64_t fat_offset_ = 0;
  std::size_t fat_bytes_ = 0;
  bool fat_loaded_ = false;  // fat_ holds this volume's first FAT
  std::uint8_t fat_[MAX_FAT_BYTES];
  // One sector of directory entries, tagged with where it came from.
  std::uint8_t sector_[MAX_SECTOR_BYTES];
  std::uint64_t sector_offset_ = UINT64_MAX;
  // Clusters already met on the chain being checked, one bit each.
  std::uint8_t visited_[MAX_FAT_BYTES / 2 / 8];
};

}  // namespace media
