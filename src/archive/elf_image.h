// The load image length of a host executable in ELF form, the host's
// counterpart of the MZ header rule: the image ends with its section header
// table, at e_shoff + e_shnum * e_shentsize. Only little-endian files, 32-
// and 64-bit, are measured.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pinstall {

inline constexpr std::array<std::uint8_t, 4> ELF_MAGIC{0x7F, 'E', 'L', 'F'};
inline constexpr std::size_t ELF_CLASS_AT = 4;  // 1: 32-bit, 2: 64-bit
inline constexpr std::size_t ELF_DATA_AT = 5;   // 1: little-endian
inline constexpr std::uint8_t ELF_CLASS_32 = 1;
inline constexpr std::uint8_t ELF_CLASS_64 = 2;
inline constexpr std::uint8_t ELF_LITTLE_ENDIAN = 1;

// Where the fields that give the image length lie in the file header.
struct ElfHeaderLayout {
  std::size_t header_size;
  std::size_t section_table_offset_at;  // e_shoff, a u32 or a u64
  std::size_t section_table_offset_width;
  std::size_t section_entry_size_at;    // e_shentsize, u16
  std::size_t section_count_at;         // e_shnum, u16
};
inline constexpr ElfHeaderLayout ELF32_HEADER{52, 0x20, 4, 0x2E, 0x30};
inline constexpr ElfHeaderLayout ELF64_HEADER{64, 0x28, 8, 0x3A, 0x3C};
inline constexpr std::size_t ELF_LARGEST_HEADER = 64;

bool starts_with_elf_magic(const std::uint8_t* bytes, std::size_t size);

// The image length from the first `size` bytes of a file. False when they
// are not a complete little-endian ELF header, when the file has no section
// header table, or when the length does not fit 32 bits.
bool elf_image_length(const std::uint8_t* bytes, std::size_t size, std::uint32_t& length);

}  // namespace pinstall
