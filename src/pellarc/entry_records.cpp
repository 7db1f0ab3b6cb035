/*
 * Parses the records in front of an entry's data and judges them: unwalkable_records names what
 * stops the walk, and are_sound_records adds the stricter checks that tell real records from other
 * bytes.
 */
#include "pellarc/entry_records.h"

#include "extract/entry_extraction.h"

namespace pellarc {

EntryRecords parse_entry_records(const std::uint8_t* bytes) {
  EntryRecords records;
  records.header = pinstall::parse_entry_header(bytes);
  // The header, info and chunk header lie back to back: info starts ENTRY_HEADER_SIZE bytes in,
  // the chunk header ENTRY_RECORDS_SIZE bytes in.
  records.info = pinstall::parse_entry_info(bytes + pinstall::ENTRY_HEADER_SIZE);
  records.chunk = pinstall::parse_chunk_header(bytes + pinstall::ENTRY_RECORDS_SIZE);
  return records;
}

std::optional<std::string> unwalkable_records(const EntryRecords& records) {
  if (records.chunk.magic != pinstall::CHUNK_MAGIC) return "its chunk header is damaged (no \"CUNK\")";
  // A smaller packed size would make data_length's unsigned subtraction wrap around.
  if (records.header.packed_size < pinstall::CHUNK_HEADER_SIZE)
    return "its packed size " + std::to_string(records.header.packed_size) + " is less than its chunk header";
  return std::nullopt;
}

bool are_sound_records(const EntryRecords& records) {
  const pinstall::EntryHeader& header = records.header;
  const std::uint16_t method = records.chunk.method;
  if (unwalkable_records(records)) return false;
  // Both headers carry a size and a method; if they differ, the bytes are not taken as records.
  if (header.unpacked_size != records.chunk.unpacked_size || header.method != method) return false;
  if (method != pinstall::METHOD_STORED && method != pinstall::METHOD_LZHUF &&
      method != pinstall::METHOD_UNSUPPORTED)
    return false;
  if (method == pinstall::METHOD_STORED && records.data_length() != header.unpacked_size) return false;
  return pinstall::is_plain_component(header.name.c_str(), false) &&
         pinstall::is_plain_component(records.info.subdirectory_1.c_str(), true) &&
         pinstall::is_plain_component(records.info.subdirectory_2.c_str(), true);
}

}  // namespace pellarc
