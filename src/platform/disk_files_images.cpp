// The disk and file services on image drives: files opened inside the
// inserted image, their handles, the changer's disk changes, and free
// space from the image's FAT.
#include <array>
#include <cstring>

#include "platform/disk_files.h"
#include "platform/dos_disk_free.h"
#include "platform/drive_map.h"
#include "platform/image_drives.h"
#include "platform/disk_files_images.h"

namespace pinstall {

namespace {

constexpr std::size_t IMAGE_HANDLE_COUNT = 8;
constexpr std::uint32_t MAX_DOS_CLUSTERS = 65535;

// The length of each open image handle; -1 marks a free slot.
std::array<std::int64_t, IMAGE_HANDLE_COUNT> image_handle_lengths = [] {
  std::array<std::int64_t, IMAGE_HANDLE_COUNT> lengths{};
  lengths.fill(-1);
  return lengths;
}();

std::uint16_t dos_count(std::uint32_t count) {
  return static_cast<std::uint16_t>(count < MAX_DOS_CLUSTERS ? count : MAX_DOS_CLUSTERS);
}

// The inserted image's volume and the entry of the file (not a directory)
// that `path` names on it; nullptr when there is none.
media::FatVolume* find_image_file(const char* path, media::FatEntry& entry) {
  char image_path[HOST_PATH_SIZE];
  if (!resolve_image_path(path, image_path, sizeof image_path) || image_path[0] == '\0') return nullptr;
  media::FatVolume* volume = inserted_volume(path[0]);
  if (volume == nullptr || !volume->find(image_path, entry) || entry.is_directory()) return nullptr;
  return volume;
}

}  // namespace

bool is_on_image_drive(const char* path) { return is_dos_path(path) && is_image_drive(path[0]); }

bool open_image_file(const char* path, ImageFile& file) {
  media::FatEntry entry{};
  media::FatVolume* volume = find_image_file(path, entry);
  if (volume == nullptr) return false;
  file.letter = path[0];
  file.generation = image_drive_generation(path[0]);
  return volume->open_file(entry, file.file);
}

std::size_t read_image_file(ImageFile& file, std::int64_t offset, std::uint8_t* out, std::size_t count,
                            bool& met_end) {
  met_end = false;
  media::FatVolume* volume = inserted_volume(file.letter);
  // A diskette taken out (or read afresh) since the open: the file is gone.
  if (volume == nullptr || image_drive_generation(file.letter) != file.generation || offset < 0) return 0;
  const std::uint32_t size = file.file.entry.size;
  if (offset >= static_cast<std::int64_t>(size)) {
    met_end = true;
    return 0;
  }
  const auto position = static_cast<std::uint32_t>(offset);
  if (file.file.position != position && !volume->seek(file.file, position)) return 0;
  const std::size_t done = volume->read(file.file, out, count);
  met_end = done < count && !file.file.damaged && file.file.position == size;
  return done;
}

bool is_image_handle(int handle) {
  return handle >= FIRST_IMAGE_HANDLE && handle < FIRST_IMAGE_HANDLE + static_cast<int>(IMAGE_HANDLE_COUNT);
}

// A handle only measures its file: the directory entry is all it needs,
// and its cluster chain is not walked.
int open_image_handle(const char* path) {
  media::FatEntry entry{};
  if (find_image_file(path, entry) == nullptr) return -1;
  for (std::size_t slot = 0; slot < IMAGE_HANDLE_COUNT; ++slot) {
    if (image_handle_lengths[slot] < 0) {
      image_handle_lengths[slot] = entry.size;
      return FIRST_IMAGE_HANDLE + static_cast<int>(slot);
    }
  }
  return -1;
}

std::int32_t image_handle_length(int handle) {
  if (!is_image_handle(handle)) return -1;
  const std::int64_t length = image_handle_lengths[static_cast<std::size_t>(handle - FIRST_IMAGE_HANDLE)];
  return length >= 0 && length <= INT32_MAX ? static_cast<std::int32_t>(length) : -1;
}

void close_image_handle(int handle) {
  if (is_image_handle(handle)) image_handle_lengths[static_cast<std::size_t>(handle - FIRST_IMAGE_HANDLE)] = -1;
}

// The changer acts where a person would change the diskette: before the
// prompt for a file that the inserted one lacks, and after each key at it.
void insert_disk_holding(const char* path) {
  char image_path[HOST_PATH_SIZE];
  if (resolve_image_path(path, image_path, sizeof image_path) && image_path[0] != '\0')
    insert_image_holding(path[0], image_path);
}

void insert_next_disk(const char* path) {
  if (is_on_image_drive(path)) insert_next_image(path[0]);
}

// As DOS answers for that diskette: its own cluster and sector sizes. An
// image that cannot be read (its boot sector or its FAT) is measured as a
// drive that cannot be.
DiskFree image_disk_free(char letter) {
  media::FatVolume* volume = inserted_volume(letter);
  if (volume == nullptr) return DiskFree{NO_SUCH_DRIVE, 0, 0, 0};
  const media::FreeSpace space = volume->free_space();
  if (space.bytes_per_sector == 0) return DiskFree{NO_SUCH_DRIVE, 0, 0, 0};
  return DiskFree{space.sectors_per_cluster, dos_count(space.free_clusters), space.bytes_per_sector,
                  dos_count(space.total_clusters)};
}

}  // namespace pinstall
