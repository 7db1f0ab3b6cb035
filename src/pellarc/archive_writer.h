// Builds PELLARC archives in memory and writes them out: the records with
// every derived value (sizes, space requirements, checksums, offsets), the
// placement behind a program image, and the cutting into volume files with
// their names. The archive tool grows from it, and the tests build their
// archive fixtures with it (including deliberately damaged ones).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_format.h"

namespace pellarc {

using Bytes = std::vector<std::uint8_t>;

// 12:00:00 on 15 June 1994 in DOS packed form: a valid default stamp.
inline constexpr std::uint16_t DEFAULT_FILE_TIME = 12 << 11;
inline constexpr std::uint16_t DEFAULT_FILE_DATE = ((1994 - 1980) << 9) | (6 << 5) | 15;

struct EntrySpec {
  std::string name;
  std::string subdirectory_1;
  std::string subdirectory_2;
  Bytes data;  // the installed file's bytes
  // METHOD_LZHUF stores the data compressed; any other method stores it
  // unchanged.
  std::uint16_t method = pinstall::METHOD_STORED;
  std::uint16_t file_time = DEFAULT_FILE_TIME;
  std::uint16_t file_date = DEFAULT_FILE_DATE;

  // Overrides for damaged archives; each replaces one derived value.
  std::optional<std::uint16_t> stored_checksum;     // instead of the data's checksum
  std::optional<Bytes> packed_payload;              // stored after the ChunkHeader as given
  std::optional<std::array<char, 4>> chunk_magic;   // instead of "CUNK"
  std::optional<std::uint16_t> chunk_method;        // ChunkHeader method differing from `method`
};

struct ArchiveSpec {
  std::array<char, 4> magic = pinstall::ARCHIVE_MAGIC;
  std::uint16_t format_version = pinstall::NOTES_FORMAT_VERSION;  // 4: no ProductNotes
  // Texts and flags as given; total_size, both space requirements,
  // volume_count (0) and volume_size (one file) are computed.
  pinstall::ProductInfo product;
  pinstall::ProductNotes notes;
  std::vector<EntrySpec> entries;
};

[[noreturn]] void throw_text_too_long(std::string_view text, std::size_t width);

// Sets a text field; std::length_error when the text does not fit.
template <std::size_t N>
void put_text(pinstall::TextField<N>& field, std::string_view text) {
  if (!pinstall::set_text(field, text)) throw_text_too_long(text, N);
}

// Offset of the first EntryHeader for a format version.
std::size_t first_entry_offset(std::uint16_t format_version);

// The archive's bytes, from its ArchiveHeader to the last entry's data.
Bytes build_archive(const ArchiveSpec& blueprint);

// Reads, changes and stores back the ProductInfo of a built archive (for
// values build_archive computes, such as hostile volume fields).
template <class Change>
void change_product_info(Bytes& archive, Change change) {
  std::uint8_t* record = archive.data() + pinstall::ARCHIVE_HEADER_SIZE;
  pinstall::ProductInfo product = pinstall::parse_product_info(record);
  change(product);
  pinstall::store_product_info(product, record);
}

// --- Program images in front of the archive ---

// A minimal MZ image of exactly `image_length` bytes (at least 6) whose
// header gives that length: last-page bytes at offset 2, pages at offset 4.
Bytes mz_stub(std::uint32_t image_length);
// A minimal little-endian ELF image of exactly `image_length` bytes whose
// section header table ends the image (e_shoff + e_shnum * e_shentsize),
// 32- or 64-bit.
Bytes elf_stub(std::uint32_t image_length, int bits = 64);
// A self-extracting file in one piece: the image, then the archive.
Bytes self_extracting(std::span<const std::uint8_t> image, std::span<const std::uint8_t> archive);

// --- Volumes ---

struct VolumeCut {
  Bytes image;  // program image in front of the archive in volume 1 (may be empty)
  // Greater than 0: every volume file is this long but the last. Otherwise
  // `file_lengths` gives the length of every file but the last (volume 1
  // counts the image); the last takes the rest.
  std::int32_t volume_size = 0;
  std::vector<std::size_t> file_lengths;
  // Stored in ProductInfo before cutting; by default the number of files
  // and `volume_size`.
  std::optional<std::uint8_t> stored_volume_count;
  std::optional<std::int32_t> stored_volume_size;
};

// The bytes of the volume files, in order. std::invalid_argument when the
// cut makes more than 255 files or `file_lengths` exceed the whole.
std::vector<Bytes> cut_volumes(Bytes archive, const VolumeCut& cut);

// The name of volume `number` (2 up to 999): the first volume's name with
// its last three characters replaced by the number's three digits.
std::string volume_file_name(std::string_view first_volume_name, int number);

// --- Files ---

// Writes the bytes to a file, replacing it; std::runtime_error on failure.
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
// Writes volume files: the first at `first_volume`, the others under their
// volume names beside it. Returns the paths in volume order.
std::vector<std::filesystem::path> write_volumes(const std::filesystem::path& first_volume,
                                                 const std::vector<Bytes>& volumes);

}  // namespace pellarc
