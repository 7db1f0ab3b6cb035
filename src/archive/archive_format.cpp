// Placeholder until this module is built.
#include "archive/archive_format.h"
namespace pinstall {
ArchiveHeader parse_archive_header(const std::uint8_t*) { return {}; }
ProductInfo parse_product_info(const std::uint8_t*) { return {}; }
ProductNotes parse_product_notes(const std::uint8_t*) { return {}; }
EntryHeader parse_entry_header(const std::uint8_t*) { return {}; }
EntryInfo parse_entry_info(const std::uint8_t*) { return {}; }
ChunkHeader parse_chunk_header(const std::uint8_t*) { return {}; }
void store_archive_header(const ArchiveHeader&, std::uint8_t*) {}
void store_product_info(const ProductInfo&, std::uint8_t*) {}
void store_product_notes(const ProductNotes&, std::uint8_t*) {}
void store_entry_header(const EntryHeader&, std::uint8_t*) {}
void store_entry_info(const EntryInfo&, std::uint8_t*) {}
void store_chunk_header(const ChunkHeader&, std::uint8_t*) {}
}
