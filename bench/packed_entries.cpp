// Reads an archive's compressed entries into memory: each entry's packed
// bytes, unpacked size and checksum, by its records.
#include "packed_entries.h"

#include <array>
#include <cstdio>

#include "archive/archive_format.h"

namespace bench {

// Reads in 64 KiB blocks until fread returns 0, at end of file or on a read error.
std::vector<std::uint8_t> read_whole(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (std::FILE* file = std::fopen(path, "rb")) {
    std::array<std::uint8_t, 1 << 16> block;
    std::size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) bytes.insert(bytes.end(), block.data(), block.data() + got);
    std::fclose(file);
  }
  return bytes;
}

std::vector<PackedEntry> compressed_entries(const std::vector<std::uint8_t>& archive) {
  using namespace pinstall;
  std::vector<PackedEntry> entries;
  // Too short for the archive header and product info: no entries.
  if (archive.size() < ARCHIVE_HEADER_SIZE + PRODUCT_INFO_SIZE) return entries;
  const ArchiveHeader header = parse_archive_header(archive.data());
  std::size_t at = ARCHIVE_HEADER_SIZE + PRODUCT_INFO_SIZE;
  // Newer formats put a notes block before the first entry.
  if (header.format_version >= NOTES_FORMAT_VERSION) at += PRODUCT_NOTES_SIZE;
  for (unsigned n = 0; n < header.entry_count && at + ENTRY_RECORDS_SIZE <= archive.size(); ++n) {
    const EntryHeader entry = parse_entry_header(archive.data() + at);
    const EntryInfo info = parse_entry_info(archive.data() + at + ENTRY_HEADER_SIZE);
    // Packed data starts after the entry's records and its chunk header; packed_size covers the
    // chunk header too, so the data ends at the new at.
    const std::size_t data = at + ENTRY_RECORDS_SIZE + CHUNK_HEADER_SIZE;
    at += ENTRY_RECORDS_SIZE + entry.packed_size;
    // An entry running past the end of the file stops the walk.
    if (at > archive.size()) break;
    const ChunkHeader chunk = parse_chunk_header(archive.data() + data - CHUNK_HEADER_SIZE);
    // at has already moved past this entry, so skipping a stored one keeps the walk in step.
    if (chunk.method != METHOD_LZHUF) continue;
    entries.push_back({std::string(entry.name.view()), std::vector<std::uint8_t>(archive.begin() + static_cast<std::ptrdiff_t>(data),
                                                 archive.begin() + static_cast<std::ptrdiff_t>(at)),
                       entry.unpacked_size, info.checksum});
  }
  return entries;
}

}  // namespace bench
