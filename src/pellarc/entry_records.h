// The three records in front of an entry's data (EntryHeader, EntryInfo,
// ChunkHeader), parsed from their 79 bytes, and the test of whether bytes
// found anywhere in an archive look like such records. The walk trusts the
// records where the previous entry says they are; the test is what finds
// the next entry again after damage, and what tells records that follow
// the last entry from other bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "archive/archive_format.h"

namespace pellarc {

inline constexpr std::size_t ENTRY_RECORDS_BYTES = pinstall::ENTRY_RECORDS_SIZE + pinstall::CHUNK_HEADER_SIZE;

struct EntryRecords {
  int number = 0;            // 1 for the first entry
  std::uint64_t offset = 0;  // of its EntryHeader in the archive
  pinstall::EntryHeader header;
  pinstall::EntryInfo info;
  pinstall::ChunkHeader chunk;
  std::uint32_t data_length() const {
    return header.packed_size - static_cast<std::uint32_t>(pinstall::CHUNK_HEADER_SIZE);
  }
};

// `bytes` holds ENTRY_RECORDS_BYTES bytes; number and offset stay 0.
EntryRecords parse_entry_records(const std::uint8_t* bytes);

// Why the records could not be walked past where they stand (no chunk
// header, a packed size shorter than it), or nullopt.
std::optional<std::string> unwalkable_records(const EntryRecords& records);

// True when the records are what an archive writer stores: walkable, a
// plain name, the sizes and methods in both headers alike, a known method,
// and stored data exactly as long as the file. Bytes that are not records
// pass this only by a rare chance.
bool are_sound_records(const EntryRecords& records);

}  // namespace pellarc
