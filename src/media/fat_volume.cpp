// FAT12/FAT16 reading: the boot sector's numbers, the first FAT held in
// memory once a chain must be followed, directories and files read from
// the image as they are walked.
//
// A chain is checked before it is followed: count_sound_clusters walks it
// as far as its owner needs (a file's length, a directory's limit) and
// stops at the first cluster that is outside the image, free, bad, an end
// marker or met before (a loop). Reading goes no further than those sound
// clusters, so damage ends a read instead of leading it astray.
#include "media/fat_volume.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "media/dos_letter_case.h"

namespace media {

namespace {

constexpr std::size_t BOOT_SECTOR_BYTES = 512;
constexpr std::uint32_t ENTRY_BYTES = 32;

// Boot sector fields (BIOS parameter block), byte offsets.
constexpr std::size_t BPB_BYTES_PER_SECTOR = 0x0B;
constexpr std::size_t BPB_SECTORS_PER_CLUSTER = 0x0D;
constexpr std::size_t BPB_RESERVED_SECTORS = 0x0E;
constexpr std::size_t BPB_FAT_COUNT = 0x10;
constexpr std::size_t BPB_ROOT_ENTRIES = 0x11;
constexpr std::size_t BPB_TOTAL_SECTORS_16 = 0x13;
constexpr std::size_t BPB_MEDIA = 0x15;
constexpr std::size_t BPB_SECTORS_PER_FAT = 0x16;
constexpr std::size_t BPB_TOTAL_SECTORS_32 = 0x20;

// The partition table of a hard-disk image's first sector.
constexpr std::size_t PARTITION_TABLE = 0x1BE;
constexpr std::size_t PARTITION_SLOTS = 4;
constexpr std::size_t PARTITION_ENTRY_BYTES = 16;
constexpr std::size_t PARTITION_TYPE = 4;
constexpr std::size_t PARTITION_FIRST_SECTOR = 8;
constexpr std::size_t BOOT_SIGNATURE = 0x1FE;
// FAT12, FAT16 under 32 MB, FAT16, FAT16 addressed by LBA.
constexpr std::uint8_t FAT_PARTITION_TYPES[] = {0x01, 0x04, 0x06, 0x0E};

// Directory entry fields.
constexpr std::size_t DIR_NAME = 0;
constexpr std::size_t DIR_ATTRIBUTES = 11;
constexpr std::size_t DIR_TIME = 22;
constexpr std::size_t DIR_DATE = 24;
constexpr std::size_t DIR_FIRST_CLUSTER = 26;
constexpr std::size_t DIR_SIZE = 28;

constexpr std::uint8_t ATTRIBUTE_VOLUME_LABEL = 0x08;
constexpr std::uint8_t ATTRIBUTE_DIRECTORY = 0x10;
constexpr std::uint8_t ATTRIBUTE_LONG_NAME = 0x0F;
constexpr std::uint8_t NAME_END_OF_DIRECTORY = 0x00;
constexpr std::uint8_t NAME_DELETED = 0xE5;
constexpr std::uint8_t NAME_STANDS_FOR_E5 = 0x05;  // a first byte 0xE5 is stored as 0x05

// The cluster counts that decide the FAT's width (fewer than 4,085: twelve
// bits; fewer than 65,525: sixteen; more would be FAT32).
constexpr std::uint32_t FAT12_CLUSTER_LIMIT = 4085;
constexpr std::uint32_t FAT16_CLUSTER_LIMIT = 65525;
constexpr std::uint32_t FIRST_DATA_CLUSTER = 2;
constexpr std::uint8_t OLDEST_MEDIA_BYTE = 0xF8;  // and 0xF0, the 3.5" high-density byte

std::uint16_t u16_at(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); }
std::uint32_t u32_at(const std::uint8_t* bytes) {
  return u16_at(bytes) | static_cast<std::uint32_t>(u16_at(bytes + 2)) << 16;
}

bool power_of_two(std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// "NAME.EXT" from the eleven name bytes, blanks dropped.
void decode_name(const std::uint8_t* raw, char (&name)[13]) {
  std::size_t length = 0;
  std::size_t base_end = 8;
  while (base_end > 0 && raw[base_end - 1] == ' ') --base_end;
  for (std::size_t i = 0; i < base_end; ++i) name[length++] = static_cast<char>(raw[i]);
  if (length > 0 && static_cast<std::uint8_t>(name[0]) == NAME_STANDS_FOR_E5) name[0] = static_cast<char>(NAME_DELETED);
  std::size_t extension_end = 11;
  while (extension_end > 8 && raw[extension_end - 1] == ' ') --extension_end;
  if (extension_end > 8) {
    name[length++] = '.';
    for (std::size_t i = 8; i < extension_end; ++i) name[length++] = static_cast<char>(raw[i]);
  }
  name[length] = '\0';
}

// A path component as a NUL-ended name to compare: false when it cannot
// be an 8.3 name. A final dot (an empty extension) is dropped, as DOS does.
bool component_name(std::string_view component, char (&name)[13]) {
  if (component.size() > 1 && component.back() == '.' && component != "..") component.remove_suffix(1);
  if (component.empty() || component.size() > 12) return false;
  std::memcpy(name, component.data(), component.size());
  name[component.size()] = '\0';
  return true;
}

}  // namespace

bool FatEntry::is_directory() const { return (attributes & ATTRIBUTE_DIRECTORY) != 0; }

bool FatVolume::mount(ImageBytes& image) {
  unmount();
  image_ = &image;
  if (!read_boot_sector()) {
    unmount();
    return false;
  }
  return true;
}

void FatVolume::unmount() {
  image_ = nullptr;
  sector_offset_ = UINT64_MAX;
  fat_loaded_ = false;
}

// The numbers a boot sector gives.
struct VolumeNumbers {
  std::uint32_t bytes_per_sector;
  std::uint32_t sectors_per_cluster;
  std::uint32_t reserved_sectors;
  std::uint32_t fat_count;
  std::uint32_t root_entries;
  std::uint32_t sectors_per_fat;
  std::uint8_t media_byte;
  std::uint64_t total_sectors;
};

namespace {

VolumeNumbers numbers_of_boot_sector(const std::uint8_t* boot) {
  VolumeNumbers numbers{};
  numbers.bytes_per_sector = u16_at(boot + BPB_BYTES_PER_SECTOR);
  numbers.sectors_per_cluster = boot[BPB_SECTORS_PER_CLUSTER];
  numbers.reserved_sectors = u16_at(boot + BPB_RESERVED_SECTORS);
  numbers.fat_count = boot[BPB_FAT_COUNT];
  numbers.root_entries = u16_at(boot + BPB_ROOT_ENTRIES);
  numbers.sectors_per_fat = u16_at(boot + BPB_SECTORS_PER_FAT);
  numbers.media_byte = boot[BPB_MEDIA];
  numbers.total_sectors = u16_at(boot + BPB_TOTAL_SECTORS_16);
  if (numbers.total_sectors == 0) numbers.total_sectors = u32_at(boot + BPB_TOTAL_SECTORS_32);
  return numbers;
}

// Diskettes formatted before boot sectors carried their numbers: the
// format is known from the image's size and the media byte that begins
// the FAT (then 0xFF 0xFF), as DOS itself recognises them.
struct MediaByteFormat {
  std::uint64_t image_bytes;
  VolumeNumbers numbers;
};
constexpr MediaByteFormat MEDIA_BYTE_FORMATS[] = {
    {163840, {512, 1, 1, 2, 64, 1, 0xFE, 320}},   // 160K, one side, 8 sectors a track
    {184320, {512, 1, 1, 2, 64, 2, 0xFC, 360}},   // 180K, one side, 9 sectors
    {327680, {512, 2, 1, 2, 112, 1, 0xFF, 640}},  // 320K, two sides, 8 sectors
    {368640, {512, 2, 1, 2, 112, 2, 0xFD, 720}},  // 360K, two sides, 9 sectors
};

}  // namespace

bool FatVolume::read_boot_sector() {
  volume_offset_ = 0;
  volume_bytes_ = image_->size();
  std::uint8_t boot[BOOT_SECTOR_BYTES];
  if (volume_bytes_ < BOOT_SECTOR_BYTES + 3 || !read_volume(0, boot, sizeof boot)) return false;
  if (lay_out(numbers_of_boot_sector(boot))) return true;
  std::uint8_t fat_start[3];
  if (!read_volume(BOOT_SECTOR_BYTES, fat_start, sizeof fat_start)) return false;
  for (const MediaByteFormat& format : MEDIA_BYTE_FORMATS)
    if (volume_bytes_ == format.image_bytes && fat_start[0] == format.numbers.media_byte && fat_start[1] == 0xFF &&
        fat_start[2] == 0xFF)
      return lay_out(format.numbers);
  return find_partition(boot);
}

// A hard-disk image begins with a partition table: the volume is the first
// FAT12/FAT16 partition, as DOS makes it drive C.
bool FatVolume::find_partition(const std::uint8_t* master_boot_record) {
  if (master_boot_record[BOOT_SIGNATURE] != 0x55 || master_boot_record[BOOT_SIGNATURE + 1] != 0xAA) return false;
  for (std::size_t slot = 0; slot < PARTITION_SLOTS; ++slot) {
    const std::uint8_t* partition = master_boot_record + PARTITION_TABLE + slot * PARTITION_ENTRY_BYTES;
    if (std::find(std::begin(FAT_PARTITION_TYPES), std::end(FAT_PARTITION_TYPES), partition[PARTITION_TYPE]) ==
        std::end(FAT_PARTITION_TYPES))
      continue;
    const std::uint64_t start = std::uint64_t{u32_at(partition + PARTITION_FIRST_SECTOR)} * BOOT_SECTOR_BYTES;
    const std::uint64_t image_size = image_->size();
    if (start == 0 || start >= image_size) return false;
    volume_offset_ = start;
    volume_bytes_ = image_size - start;
    std::uint8_t boot[BOOT_SECTOR_BYTES];
    return volume_bytes_ >= BOOT_SECTOR_BYTES && read_volume(0, boot, sizeof boot) &&
           lay_out(numbers_of_boot_sector(boot));
  }
  return false;
}

// Reads bytes of the volume, which never lie outside the image.
bool FatVolume::read_volume(std::uint64_t offset, void* out, std::size_t count) {
  if (offset > volume_bytes_ || count > volume_bytes_ - offset) return false;
  return image_->read_at(volume_offset_ + offset, out, count);
}

// Checks that the numbers describe a FAT12/16 volume whose first FAT and
// root directory lie inside the image; the FAT is read by load_fat.
bool FatVolume::lay_out(const VolumeNumbers& numbers) {
  const std::uint64_t image_size = volume_bytes_;
  bytes_per_sector_ = numbers.bytes_per_sector;
  sectors_per_cluster_ = numbers.sectors_per_cluster;
  root_entries_ = numbers.root_entries;
  if (bytes_per_sector_ < BOOT_SECTOR_BYTES || bytes_per_sector_ > MAX_SECTOR_BYTES || !power_of_two(bytes_per_sector_))
    return false;
  if (!power_of_two(sectors_per_cluster_) || numbers.reserved_sectors == 0 || numbers.fat_count == 0 ||
      root_entries_ == 0 || numbers.sectors_per_fat == 0)
    return false;
  if (numbers.media_byte != 0xF0 && numbers.media_byte < OLDEST_MEDIA_BYTE) return false;

  const std::uint64_t root_sectors = (root_entries_ * ENTRY_BYTES + bytes_per_sector_ - 1) / bytes_per_sector_;
  const std::uint64_t root_sector =
      numbers.reserved_sectors + static_cast<std::uint64_t>(numbers.fat_count) * numbers.sectors_per_fat;
  const std::uint64_t data_sector = root_sector + root_sectors;
  if (data_sector >= numbers.total_sectors) return false;
  const std::uint64_t cluster_count = (numbers.total_sectors - data_sector) / sectors_per_cluster_;
  if (cluster_count == 0 || cluster_count >= FAT16_CLUSTER_LIMIT) return false;
  cluster_count_ = static_cast<std::uint32_t>(cluster_count);
  fat16_ = cluster_count_ >= FAT12_CLUSTER_LIMIT;
  cluster_bytes_ = bytes_per_sector_ * sectors_per_cluster_;

  const std::uint32_t fat_entries = cluster_count_ + FIRST_DATA_CLUSTER;
  const std::size_t fat_bytes = fat16_ ? fat_entries * 2u : (fat_entries * 3u + 1) / 2;
  const std::uint64_t fat_offset = static_cast<std::uint64_t>(numbers.reserved_sectors) * bytes_per_sector_;
  root_offset_ = root_sector * bytes_per_sector_;
  data_offset_ = data_sector * bytes_per_sector_;
  if (fat_bytes > static_cast<std::uint64_t>(numbers.sectors_per_fat) * bytes_per_sector_ || fat_bytes > MAX_FAT_BYTES)
    return false;
  if (fat_offset + fat_bytes > image_size || root_offset_ + root_entries_ * ENTRY_BYTES > image_size) return false;
  fat_offset_ = fat_offset;
  fat_bytes_ = fat_bytes;
  fat_loaded_ = false;

  // A cut-off image keeps the clusters it still holds whole.
  const std::uint64_t whole_clusters = image_size > data_offset_ ? (image_size - data_offset_) / cluster_bytes_ : 0;
  clusters_in_image_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(cluster_count_, whole_clusters));
  return true;
}

// Every walk of a chain starts here (count_sound_clusters) or checks it
// (reads and directory walks that may outlive a remount), so next_cluster
// never sees a FAT that was not read. A FAT that cannot be read makes
// every chain damaged.
bool FatVolume::load_fat() {
  if (image_ == nullptr) return false;
  if (!fat_loaded_) fat_loaded_ = read_volume(fat_offset_, fat_, fat_bytes_);
  return fat_loaded_;
}

// O(1) from the cached FAT: twelve-bit entries share bytes in pairs.
std::uint32_t FatVolume::next_cluster(std::uint32_t cluster) const {
  if (fat16_) return u16_at(fat_ + cluster * 2);
  const std::uint16_t pair = u16_at(fat_ + cluster + cluster / 2);
  return (cluster & 1) != 0 ? pair >> 4 : pair & 0x0FFFu;
}

bool FatVolume::is_data_cluster(std::uint32_t cluster) const {
  return cluster >= FIRST_DATA_CLUSTER && cluster < FIRST_DATA_CLUSTER + clusters_in_image_;
}

bool FatVolume::is_end_of_chain(std::uint32_t value) const { return value >= (fat16_ ? 0xFFF8u : 0xFF8u); }

std::uint32_t FatVolume::count_sound_clusters(std::uint32_t first_cluster, std::uint32_t limit) {
  if (!load_fat()) return 0;
  std::memset(visited_, 0, (cluster_count_ + FIRST_DATA_CLUSTER + 7) / 8);
  std::uint32_t count = 0;
  for (std::uint32_t cluster = first_cluster; count < limit; cluster = next_cluster(cluster)) {
    if (!is_data_cluster(cluster)) break;
    const auto bit = static_cast<std::uint8_t>(1u << (cluster & 7));
    if ((visited_[cluster / 8] & bit) != 0) break;
    visited_[cluster / 8] = static_cast<std::uint8_t>(visited_[cluster / 8] | bit);
    ++count;
  }
  return count;
}

std::uint64_t FatVolume::cluster_offset(std::uint32_t cluster) const {
  return data_offset_ + static_cast<std::uint64_t>(cluster - FIRST_DATA_CLUSTER) * cluster_bytes_;
}

// The sector holding `offset`, read once while consecutive entries are in it.
const std::uint8_t* FatVolume::sector_at(std::uint64_t offset) {
  const std::uint64_t start = offset - offset % bytes_per_sector_;
  if (start != sector_offset_) {
    sector_offset_ = UINT64_MAX;
    if (!read_volume(start, sector_, bytes_per_sector_))
      return nullptr;
    sector_offset_ = start;
  }
  return sector_ + (offset - start);
}

bool FatVolume::open_directory_entry(const FatEntry& directory, DirectoryCursor& cursor) {
  cursor = DirectoryCursor{};
  if (directory.name[0] == '\0') return true;  // the root
  cursor.root = false;
  cursor.cluster = directory.first_cluster;
  const std::uint32_t limit = (MAX_DIRECTORY_ENTRIES * ENTRY_BYTES + cluster_bytes_ - 1) / cluster_bytes_;
  cursor.sound_clusters = count_sound_clusters(directory.first_cluster, limit);
  if (cursor.sound_clusters == 0) cursor.damaged = true;
  return true;
}

bool FatVolume::next_raw_entry(DirectoryCursor& cursor, const std::uint8_t*& raw) {
  if (cursor.ended || cursor.damaged || image_ == nullptr) return false;
  std::uint64_t offset = 0;
  if (cursor.root) {
    if (cursor.entry_in_area >= root_entries_) {
      cursor.ended = true;
      return false;
    }
    offset = root_offset_ + cursor.entry_in_area * ENTRY_BYTES;
  } else {
    if (cursor.entry_in_area >= cluster_bytes_ / ENTRY_BYTES) {
      if (!load_fat()) {
        cursor.damaged = true;
        return false;
      }
      const std::uint32_t next = next_cluster(cursor.cluster);
      if (is_end_of_chain(next)) {
        cursor.ended = true;
        return false;
      }
      // The sound walk stopped here: the chain loops, leaves the volume,
      // or runs past the longest directory DOS allows.
      if (cursor.cluster_index + 1 >= cursor.sound_clusters) {
        cursor.damaged = true;
        return false;
      }
      cursor.cluster = static_cast<std::uint16_t>(next);
      ++cursor.cluster_index;
      cursor.entry_in_area = 0;
    }
    offset = cluster_offset(cursor.cluster) + cursor.entry_in_area * ENTRY_BYTES;
  }
  const std::uint8_t* sector = sector_at(offset);
  if (sector == nullptr) {
    cursor.damaged = true;
    return false;
  }
  ++cursor.entry_in_area;
  ++cursor.entries_seen;
  if (sector[DIR_NAME] == NAME_END_OF_DIRECTORY) {
    cursor.ended = true;
    return false;
  }
  raw = sector;
  return true;
}

bool FatVolume::next_entry(DirectoryCursor& cursor, FatEntry& entry) {
  const std::uint8_t* raw = nullptr;
  while (next_raw_entry(cursor, raw)) {
    const std::uint8_t attributes = raw[DIR_ATTRIBUTES];
    if (raw[DIR_NAME] == NAME_DELETED || raw[DIR_NAME] == '.') continue;
    if (attributes == ATTRIBUTE_LONG_NAME || (attributes & ATTRIBUTE_VOLUME_LABEL) != 0) continue;
    decode_name(raw, entry.name);
    entry.attributes = attributes;
    entry.time = u16_at(raw + DIR_TIME);
    entry.date = u16_at(raw + DIR_DATE);
    entry.first_cluster = u16_at(raw + DIR_FIRST_CLUSTER);
    entry.size = u32_at(raw + DIR_SIZE);
    return true;
  }
  return false;
}

bool FatVolume::find(std::string_view dos_path, FatEntry& entry) {
  if (image_ == nullptr) return false;
  FatEntry current{};
  current.attributes = ATTRIBUTE_DIRECTORY;  // the root: no name, no cluster
  while (!dos_path.empty()) {
    const std::size_t separator = dos_path.find_first_of("\\/");
    const std::string_view component = dos_path.substr(0, separator);
    dos_path = separator == std::string_view::npos ? std::string_view{} : dos_path.substr(separator + 1);
    if (component.empty()) continue;  // a leading or doubled separator
    char wanted[13];
    if (!current.is_directory() || !component_name(component, wanted)) return false;
    DirectoryCursor cursor;
    open_directory_entry(current, cursor);
    bool found = false;
    FatEntry candidate;
    while (!found && next_entry(cursor, candidate)) found = equal_dos_names_ignoring_case(candidate.name, wanted);
    if (!found) return false;
    current = candidate;
  }
  entry = current;
  return true;
}

bool FatVolume::open_directory(std::string_view dos_path, DirectoryCursor& cursor) {
  FatEntry directory;
  if (!find(dos_path, directory) || !directory.is_directory()) {
    // A cursor left from a failed open lists nothing (not the root).
    cursor = DirectoryCursor{};
    cursor.ended = true;
    return false;
  }
  return open_directory_entry(directory, cursor);
}

bool FatVolume::open_file(const FatEntry& entry, FatFile& file) {
  if (image_ == nullptr || entry.is_directory()) return false;
  file = FatFile{};
  file.entry = entry;
  file.cluster = entry.first_cluster;
  const std::uint32_t needed = static_cast<std::uint32_t>((entry.size + std::uint64_t{cluster_bytes_} - 1) / cluster_bytes_);
  file.sound_clusters = needed == 0 ? 0 : count_sound_clusters(entry.first_cluster, needed);
  return true;
}

std::size_t FatVolume::read(FatFile& file, void* out, std::size_t count) {
  if (file.position >= file.entry.size) return 0;
  if (!load_fat()) {
    file.damaged = true;
    return 0;
  }
  count = std::min<std::size_t>(count, file.entry.size - file.position);
  auto* bytes = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    if (file.cluster_index >= file.sound_clusters) {
      file.damaged = true;
      break;
    }
    // The run of consecutive clusters from here, as far as the read goes.
    const std::uint32_t within = file.position % cluster_bytes_;
    const std::size_t wanted = count - done;
    std::size_t run_bytes = cluster_bytes_ - within;
    std::uint32_t last = file.cluster;
    std::uint32_t last_index = file.cluster_index;
    while (run_bytes < wanted && last_index + 1 < file.sound_clusters && next_cluster(last) == last + 1) {
      ++last;
      ++last_index;
      run_bytes += cluster_bytes_;
    }
    const std::size_t length = std::min(wanted, run_bytes);
    if (!read_volume(cluster_offset(file.cluster) + within, bytes + done, length)) {
      file.damaged = true;
      break;
    }
    done += length;
    file.position += static_cast<std::uint32_t>(length);
    const std::uint32_t index = file.position / cluster_bytes_;
    if (index <= last_index) {
      file.cluster = static_cast<std::uint16_t>(file.cluster + (index - file.cluster_index));
    } else {  // the run's last cluster was used up
      file.cluster = last_index + 1 < file.sound_clusters ? static_cast<std::uint16_t>(next_cluster(last)) : 0;
    }
    file.cluster_index = index;
  }
  return done;
}

bool FatVolume::seek(FatFile& file, std::uint32_t position) {
  if (position > file.entry.size || !load_fat()) return false;
  const std::uint32_t target = position / cluster_bytes_;
  if (target < file.cluster_index || file.cluster_index >= file.sound_clusters) {
    file.cluster = file.entry.first_cluster;
    file.cluster_index = 0;
  }
  while (file.cluster_index < target && file.cluster_index + 1 < file.sound_clusters) {
    file.cluster = static_cast<std::uint16_t>(next_cluster(file.cluster));
    ++file.cluster_index;
  }
  if (file.cluster_index < target) {  // beyond the sound clusters: reading there finds the damage
    file.cluster = 0;
    file.cluster_index = target;
  }
  file.position = position;
  return true;
}

FreeSpace FatVolume::free_space() {
  FreeSpace space{};
  if (!load_fat()) return space;
  for (std::uint32_t cluster = FIRST_DATA_CLUSTER; cluster < FIRST_DATA_CLUSTER + cluster_count_; ++cluster)
    if (next_cluster(cluster) == 0) ++space.free_clusters;
  space.total_clusters = cluster_count_;
  space.sectors_per_cluster = static_cast<std::uint16_t>(sectors_per_cluster_);
  space.bytes_per_sector = static_cast<std::uint16_t>(bytes_per_sector_);
  return space;
}

}  // namespace media
