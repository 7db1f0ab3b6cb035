// Formatting diskette images and storing files on them: the boot sector,
// both FATs and the root directory laid out as DOS's FORMAT and COPY do.
#include "media/fat_image_writer.h"

#include <algorithm>
#include <cstring>

namespace media {
namespace {

constexpr std::uint32_t SECTOR_BYTES = 512;
constexpr std::uint16_t RESERVED_SECTORS = 1;  // the boot sector
constexpr std::uint8_t FAT_COUNT = 2;
constexpr std::uint32_t DIRECTORY_ENTRY_BYTES = 32;
constexpr std::uint32_t FIRST_DATA_CLUSTER = 2;
constexpr std::uint16_t END_OF_CHAIN = 0xFFF;
constexpr std::size_t BASE_LENGTH = 8;
constexpr std::size_t EXTENSION_LENGTH = 3;
constexpr std::size_t LABEL_LENGTH = 11;

constexpr std::uint8_t ATTRIBUTE_ARCHIVE = 0x20;
constexpr std::uint8_t ATTRIBUTE_VOLUME_LABEL = 0x08;
constexpr std::uint8_t DELETED_MARK = 0xE5;
constexpr std::uint8_t ESCAPED_E5 = 0x05;  // how a name starting with byte E5 is stored

// Directory entry fields.
constexpr std::size_t ENTRY_ATTRIBUTES = 11;
constexpr std::size_t ENTRY_TIME = 22;
constexpr std::size_t ENTRY_DATE = 24;
constexpr std::size_t ENTRY_FIRST_CLUSTER = 26;
constexpr std::size_t ENTRY_SIZE = 28;

// Boot sector fields (the BIOS parameter block and its extension).
constexpr std::size_t BOOT_OEM_NAME = 3;
constexpr std::size_t BPB_BYTES_PER_SECTOR = 11;
constexpr std::size_t BPB_SECTORS_PER_CLUSTER = 13;
constexpr std::size_t BPB_RESERVED_SECTORS = 14;
constexpr std::size_t BPB_FAT_COUNT = 16;
constexpr std::size_t BPB_ROOT_ENTRIES = 17;
constexpr std::size_t BPB_TOTAL_SECTORS = 19;
constexpr std::size_t BPB_MEDIA = 21;
constexpr std::size_t BPB_SECTORS_PER_FAT = 22;
constexpr std::size_t BPB_SECTORS_PER_TRACK = 24;
constexpr std::size_t BPB_HEADS = 26;
constexpr std::size_t EBPB_SIGNATURE = 38;
constexpr std::size_t EBPB_SERIAL = 39;
constexpr std::size_t EBPB_LABEL = 43;
constexpr std::size_t EBPB_FILE_SYSTEM = 54;
constexpr std::size_t BOOT_CODE = 62;
constexpr std::size_t BOOT_SIGNATURE = 510;
constexpr std::uint8_t EXTENDED_BPB_SIGNATURE = 0x29;
constexpr std::uint16_t BOOT_CODE_LOAD_ADDRESS = 0x7C00;

// A short jump over the parameter block to the boot code, and a NOP.
constexpr std::array<std::uint8_t, 3> BOOT_JUMP{0xEB, BOOT_CODE - 2, 0x90};
// Booting the diskette shows a message, waits for a key and hands the
// machine back to the BIOS (INT 19h), as a formatted data diskette does.
// The message follows the code; the SI load is patched with its address.
constexpr std::array<std::uint8_t, 28> BOOT_PROGRAM{
    0xFA,              // cli
    0x31, 0xC0,        // xor ax, ax
    0x8E, 0xD8,        // mov ds, ax
    0x31, 0xDB,        // xor bx, bx        (video page 0)
    0xBE, 0x00, 0x00,  // mov si, message
    0xFB,              // sti
    0xAC,              // next: lodsb
    0x08, 0xC0,        // or al, al
    0x74, 0x06,        // jz done
    0xB4, 0x0E,        // mov ah, 0Eh       (teletype output)
    0xCD, 0x10,        // int 10h
    0xEB, 0xF5,        // jmp next
    0x31, 0xC0,        // done: xor ax, ax
    0xCD, 0x16,        // int 16h           (wait for a key)
    0xCD, 0x19,        // int 19h           (boot again)
};
constexpr std::size_t BOOT_PROGRAM_MESSAGE_ADDRESS = 8;  // the operand of "mov si"
constexpr std::string_view BOOT_MESSAGE =
    "This diskette is not bootable.\r\nInsert a system diskette and press any key.\r\n";

// Bytes DOS does not accept in a file name or a volume label.
constexpr std::string_view FORBIDDEN_NAME_BYTES = "\"*+,./:;<=>?[\\]|";

void put_u16(std::uint8_t* at, std::uint32_t value) {
  at[0] = static_cast<std::uint8_t>(value);
  at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
  put_u16(at, value);
  put_u16(at + 2, value >> 16);
}

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_forbidden(char c) {
  return static_cast<unsigned char>(c) < 0x20 || FORBIDDEN_NAME_BYTES.find(c) != std::string_view::npos;
}

std::uint32_t root_sectors(const DisketteGeometry& geometry) {
  return (geometry.root_entries * DIRECTORY_ENTRY_BYTES + SECTOR_BYTES - 1) / SECTOR_BYTES;
}

std::uint32_t first_root_sector(const DisketteGeometry& geometry) {
  return RESERVED_SECTORS + FAT_COUNT * std::uint32_t{geometry.sectors_per_fat};
}

std::uint32_t first_data_sector(const DisketteGeometry& geometry) {
  return first_root_sector(geometry) + root_sectors(geometry);
}

std::uint32_t data_clusters(const DisketteGeometry& geometry) {
  return (geometry.total_sectors - first_data_sector(geometry)) / geometry.sectors_per_cluster;
}

std::uint32_t bytes_per_cluster(const DisketteGeometry& geometry) {
  return SECTOR_BYTES * geometry.sectors_per_cluster;
}

void write_boot_sector(std::uint8_t* boot, const DisketteGeometry& geometry, std::uint32_t serial,
                       const std::array<char, LABEL_LENGTH>& label) {
  std::copy(BOOT_JUMP.begin(), BOOT_JUMP.end(), boot);
  std::memcpy(boot + BOOT_OEM_NAME, "PELLARC ", 8);
  put_u16(boot + BPB_BYTES_PER_SECTOR, SECTOR_BYTES);
  boot[BPB_SECTORS_PER_CLUSTER] = geometry.sectors_per_cluster;
  put_u16(boot + BPB_RESERVED_SECTORS, RESERVED_SECTORS);
  boot[BPB_FAT_COUNT] = FAT_COUNT;
  put_u16(boot + BPB_ROOT_ENTRIES, geometry.root_entries);
  put_u16(boot + BPB_TOTAL_SECTORS, geometry.total_sectors);
  boot[BPB_MEDIA] = geometry.media_byte;
  put_u16(boot + BPB_SECTORS_PER_FAT, geometry.sectors_per_fat);
  put_u16(boot + BPB_SECTORS_PER_TRACK, geometry.sectors_per_track);
  put_u16(boot + BPB_HEADS, geometry.heads);
  // Hidden sectors, the 32-bit sector count and the drive number stay 0.
  boot[EBPB_SIGNATURE] = EXTENDED_BPB_SIGNATURE;
  put_u32(boot + EBPB_SERIAL, serial);
  std::memcpy(boot + EBPB_LABEL, label.data(), label.size());
  std::memcpy(boot + EBPB_FILE_SYSTEM, "FAT12   ", 8);
  std::copy(BOOT_PROGRAM.begin(), BOOT_PROGRAM.end(), boot + BOOT_CODE);
  put_u16(boot + BOOT_CODE + BOOT_PROGRAM_MESSAGE_ADDRESS,
          BOOT_CODE_LOAD_ADDRESS + BOOT_CODE + BOOT_PROGRAM.size());
  std::memcpy(boot + BOOT_CODE + BOOT_PROGRAM.size(), BOOT_MESSAGE.data(), BOOT_MESSAGE.size());
  boot[BOOT_SIGNATURE] = 0x55;
  boot[BOOT_SIGNATURE + 1] = 0xAA;
}

std::array<char, LABEL_LENGTH> label_field(std::string_view label) {
  if (label.size() > LABEL_LENGTH) throw FatImageError("volume label \"" + std::string(label) + "\" is longer than 11 characters");
  std::array<char, LABEL_LENGTH> field{};
  field.fill(' ');
  for (std::size_t i = 0; i < label.size(); ++i) {
    if (is_forbidden(label[i]))
      throw FatImageError("volume label \"" + std::string(label) + "\" holds a character DOS does not allow");
    field[i] = upper_ascii(label[i]);
  }
  return field;
}

}  // namespace

const DisketteGeometry* find_diskette_geometry(std::string_view name) {
  for (const DisketteGeometry& geometry : DISKETTE_GEOMETRIES) {
    if (geometry.name.size() != name.size()) continue;
    if (std::equal(name.begin(), name.end(), geometry.name.begin(),
                   [](char a, char b) { return upper_ascii(a) == upper_ascii(b); }))
      return &geometry;
  }
  return nullptr;
}

std::uint32_t blank_capacity(const DisketteGeometry& geometry) {
  return data_clusters(geometry) * bytes_per_cluster(geometry);
}

std::uint32_t space_taken(const DisketteGeometry& geometry, std::uint64_t size) {
  const std::uint32_t cluster = bytes_per_cluster(geometry);
  const std::uint64_t rounded = (size + cluster - 1) / cluster * cluster;
  return rounded > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(rounded);
}

std::array<char, 11> directory_name(std::string_view name) {
  const auto refused = [&name](const char* why) {
    return FatImageError("\"" + std::string(name) + "\" is not a DOS 8.3 name (" + why + ")");
  };
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > BASE_LENGTH) throw refused("1 to 8 characters before the dot");
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > EXTENSION_LENGTH))
    throw refused("1 to 3 characters after the dot");
  std::array<char, 11> field{};
  field.fill(' ');
  for (std::size_t i = 0; i < base.size(); ++i) field[i] = upper_ascii(base[i]);
  for (std::size_t i = 0; i < extension.size(); ++i) field[BASE_LENGTH + i] = upper_ascii(extension[i]);
  for (std::size_t i = 0; i < field.size(); ++i) {
    const bool padding = (i < BASE_LENGTH && i >= base.size()) || (i >= BASE_LENGTH && i - BASE_LENGTH >= extension.size());
    if (!padding && (field[i] == ' ' || is_forbidden(field[i]))) throw refused("a character DOS does not allow");
  }
  return field;
}

FatImageWriter::FatImageWriter(const DisketteGeometry& geometry, std::uint32_t serial, std::string_view label)
    : geometry_(geometry),
      image_(std::size_t{geometry.total_sectors} * SECTOR_BYTES, 0),
      next_free_cluster_(FIRST_DATA_CLUSTER) {
  const std::array<char, LABEL_LENGTH> label_bytes = label_field(label.empty() ? "NO NAME" : label);
  write_boot_sector(image_.data(), geometry_, serial, label_bytes);
  // FAT entries 0 and 1 are reserved: the media byte and an end mark.
  set_fat_entry(0, std::uint16_t{0xF00} | geometry_.media_byte);
  set_fat_entry(1, END_OF_CHAIN);
  if (!label.empty()) {
    std::uint8_t* entry = root_entry(0);
    std::memcpy(entry, label_bytes.data(), label_bytes.size());
    entry[ENTRY_ATTRIBUTES] = ATTRIBUTE_VOLUME_LABEL;
  }
}

std::uint32_t FatImageWriter::cluster_bytes() const { return bytes_per_cluster(geometry_); }

std::uint32_t FatImageWriter::cluster_count() const { return data_clusters(geometry_); }

std::uint32_t FatImageWriter::free_bytes() const {
  return (cluster_count() + FIRST_DATA_CLUSTER - next_free_cluster_) * cluster_bytes();
}

std::uint8_t* FatImageWriter::root_entry(std::size_t index) {
  return image_.data() + std::size_t{first_root_sector(geometry_)} * SECTOR_BYTES + index * DIRECTORY_ENTRY_BYTES;
}

std::uint8_t* FatImageWriter::free_root_entry() {
  for (std::size_t index = 0; index < geometry_.root_entries; ++index)
    if (root_entry(index)[0] == 0) return root_entry(index);
  return nullptr;
}

// FAT12 packs two 12-bit entries into three bytes: an even cluster's entry
// takes a byte and the low half of the next, an odd one the high half of
// that byte and the byte after. Both copies of the FAT are kept alike.
void FatImageWriter::set_fat_entry(std::uint32_t cluster, std::uint16_t value) {
  for (std::uint32_t copy = 0; copy < FAT_COUNT; ++copy) {
    std::uint8_t* fat =
        image_.data() + (std::size_t{RESERVED_SECTORS} + copy * std::size_t{geometry_.sectors_per_fat}) * SECTOR_BYTES;
    std::uint8_t* at = fat + cluster * 3 / 2;
    if (cluster % 2 == 0) {
      at[0] = static_cast<std::uint8_t>(value);
      at[1] = static_cast<std::uint8_t>((at[1] & 0xF0) | ((value >> 8) & 0x0F));
    } else {
      at[0] = static_cast<std::uint8_t>((at[0] & 0x0F) | ((value & 0x0F) << 4));
      at[1] = static_cast<std::uint8_t>(value >> 4);
    }
  }
}

void FatImageWriter::add_file(std::string_view name, std::span<const std::uint8_t> data, std::uint16_t date,
                              std::uint16_t time) {
  std::array<char, 11> stored = directory_name(name);
  if (static_cast<std::uint8_t>(stored[0]) == DELETED_MARK) stored[0] = static_cast<char>(ESCAPED_E5);
  for (std::size_t index = 0; index < geometry_.root_entries; ++index) {
    const std::uint8_t* entry = root_entry(index);
    if ((entry[ENTRY_ATTRIBUTES] & ATTRIBUTE_VOLUME_LABEL) == 0 && std::memcmp(entry, stored.data(), stored.size()) == 0)
      throw FatImageError(std::string(name) + ": already on the diskette");
  }
  std::uint8_t* entry = free_root_entry();
  if (entry == nullptr) throw FatImageError(std::string(name) + ": the diskette's root directory is full");
  if (data.size() > free_bytes())
    throw FatImageError(std::string(name) + ": " + std::to_string(data.size()) + " bytes do not fit the " +
                        std::to_string(free_bytes()) + " bytes free on a " + std::string(geometry_.name) + " diskette");

  const auto clusters = static_cast<std::uint32_t>((data.size() + cluster_bytes() - 1) / cluster_bytes());
  const std::uint32_t first = clusters == 0 ? 0 : next_free_cluster_;
  for (std::uint32_t k = 0; k < clusters; ++k)
    set_fat_entry(first + k, k + 1 == clusters ? END_OF_CHAIN : static_cast<std::uint16_t>(first + k + 1));
  if (clusters > 0) {
    const std::size_t at =
        (std::size_t{first_data_sector(geometry_)} + std::size_t{first - FIRST_DATA_CLUSTER} * geometry_.sectors_per_cluster) *
        SECTOR_BYTES;
    std::copy(data.begin(), data.end(), image_.begin() + static_cast<std::ptrdiff_t>(at));
  }
  next_free_cluster_ += clusters;

  std::memcpy(entry, stored.data(), stored.size());
  entry[ENTRY_ATTRIBUTES] = ATTRIBUTE_ARCHIVE;
  put_u16(entry + ENTRY_TIME, time);
  put_u16(entry + ENTRY_DATE, date);
  put_u16(entry + ENTRY_FIRST_CLUSTER, first);
  put_u32(entry + ENTRY_SIZE, static_cast<std::uint32_t>(data.size()));
}

}  // namespace media
