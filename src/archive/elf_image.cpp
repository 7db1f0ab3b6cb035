/*
 * Measures where an ELF executable's image ends, so an archive appended behind it can be found.
 * The data and class bytes choose the 32- or 64-bit header layout, and that layout's section table
 * fields give the end.
 */
#include "archive/elf_image.h"

#include <limits>

#include "archive/archive_format.h"

namespace pinstall {

bool starts_with_elf_magic(const std::uint8_t* bytes, std::size_t size) {
  if (size < ELF_MAGIC.size()) return false;
  for (std::size_t i = 0; i < ELF_MAGIC.size(); ++i)
    if (bytes[i] != ELF_MAGIC[i]) return false;
  return true;
}

bool elf_image_length(const std::uint8_t* bytes, std::size_t size, std::uint32_t& length) {
  // Checking byte 5 also makes byte 4, the class, safe to read.
  if (!starts_with_elf_magic(bytes, size) || size <= ELF_DATA_AT) return false;
  if (bytes[ELF_DATA_AT] != ELF_LITTLE_ENDIAN) return false;
  const std::uint8_t elf_class = bytes[ELF_CLASS_AT];
  if (elf_class != ELF_CLASS_32 && elf_class != ELF_CLASS_64) return false;
  const ElfHeaderLayout& layout = elf_class == ELF_CLASS_32 ? ELF32_HEADER : ELF64_HEADER;
  // The whole header must be present before any of the layout's offsets are read.
  if (size < layout.header_size) return false;

  const std::uint8_t* offset_field = bytes + layout.section_table_offset_at;
  // The offset is read as a low 32-bit half; a 64-bit layout adds the high half.
  std::uint64_t table_offset = load_u32(offset_field);
  if (layout.section_table_offset_width == 8)
    table_offset |= static_cast<std::uint64_t>(load_u32(offset_field + 4)) << 32;
  if (table_offset == 0) return false;  // no section header table: the end is unknown

  // For example, e_shoff 0x1000 with 10 entries of 64 bytes gives 4096 + 640 = 4736.
  const std::uint64_t end =
      table_offset + static_cast<std::uint64_t>(load_u16(bytes + layout.section_count_at)) *
                         load_u16(bytes + layout.section_entry_size_at);
  // A 64-bit offset near its top wraps; such a file is not measured either.
  if (end < table_offset || end > std::numeric_limits<std::uint32_t>::max()) return false;
  length = static_cast<std::uint32_t>(end);
  return true;
}

}  // namespace pinstall
