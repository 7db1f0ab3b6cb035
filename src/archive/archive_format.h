// The PELLARC archive records, byte for byte.
//
// Every record is parsed from and stored to raw little-endian bytes at fixed
// offsets, so nothing depends on the compiler's packing or the host's byte
// order. Text fields keep one extra terminating zero in memory: a field whose
// NUL is missing in the archive can never be read past its width.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pinstall {

// A fixed-width text field of the archive: N bytes there, NUL-terminated
// within them; the bytes after the NUL are ignored.
template <std::size_t N>
struct TextField {
  static constexpr std::size_t width = N;
  std::array<char, N + 1> bytes{};

  const char* c_str() const { return bytes.data(); }
  bool empty() const { return bytes[0] == '\0'; }
  std::string_view view() const { return std::string_view(bytes.data()); }
  // The longest text the field can hold (one byte is the terminator).
  static constexpr std::size_t capacity() { return N - 1; }
};

inline constexpr std::size_t ARCHIVE_HEADER_SIZE = 8;
inline constexpr std::size_t PRODUCT_INFO_SIZE = 325;
inline constexpr std::size_t PRODUCT_NOTES_SIZE = 160;
inline constexpr std::size_t ENTRY_HEADER_SIZE = 30;
inline constexpr std::size_t ENTRY_INFO_SIZE = 39;
inline constexpr std::size_t CHUNK_HEADER_SIZE = 10;
// EntryHeader + EntryInfo: the distance from an EntryHeader to its ChunkHeader.
inline constexpr std::size_t ENTRY_RECORDS_SIZE = ENTRY_HEADER_SIZE + ENTRY_INFO_SIZE;

inline constexpr std::array<char, 4> ARCHIVE_MAGIC{'P', 'L', 'R', 'C'};
inline constexpr std::array<char, 4> CHUNK_MAGIC{'C', 'U', 'N', 'K'};
inline constexpr std::uint16_t FIRST_FORMAT_VERSION = 4;    // no ProductNotes
inline constexpr std::uint16_t NOTES_FORMAT_VERSION = 5;    // ProductNotes follow
inline constexpr std::int32_t SINGLE_FILE_VOLUME_SIZE = 0x7FFFFFFF;

enum StorageMethod : std::uint16_t {
  METHOD_STORED = 0,
  METHOD_UNSUPPORTED = 1,
  METHOD_LZHUF = 2,
};

struct ArchiveHeader {
  std::array<char, 4> magic{};
  std::uint16_t format_version = 0;
  std::uint16_t entry_count = 0;
};

struct ProductInfo {
  TextField<7> archiver_version;
  TextField<4> archiver_revision;
  TextField<7> product_version;
  TextField<4> product_revision;
  TextField<40> product_name;
  TextField<60> subtitle;
  TextField<16> install_directory;
  TextField<9> run_command;
  TextField<56> directory_alias;
  TextField<10> copyright_year;
  TextField<40> copyright_holder;
  TextField<20> support_phone;
  std::uint32_t total_size = 0;
  std::uint32_t space_needed_small_clusters = 0;
  std::uint32_t space_needed_large_clusters = 0;
  std::uint8_t volume_count = 0;
  std::uint8_t notes_line_count = 0;
  std::uint8_t hide_copyright = 0;
  std::uint8_t subtitle_after_copyright = 0;
  TextField<31> publisher;
  std::uint8_t product_code_mode = 0;
  std::int32_t volume_size = 0;
};

struct ProductNotes {
  TextField<80> note_line_1;
  TextField<70> note_line_2;
  TextField<10> product_code;
};

struct EntryHeader {
  TextField<16> name;
  std::uint32_t chunk_offset = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t unpacked_size = 0;
  std::uint16_t method = 0;
};

struct EntryInfo {
  std::uint16_t file_time = 0;
  std::uint16_t file_date = 0;
  std::uint16_t checksum = 0;
  TextField<14> subdirectory_1;
  TextField<19> subdirectory_2;
};

struct ChunkHeader {
  std::array<char, 4> magic{};
  std::uint32_t unpacked_size = 0;
  std::uint16_t method = 0;
};

// Parsing: `bytes` holds exactly the record's size.
ArchiveHeader parse_archive_header(const std::uint8_t* bytes);
ProductInfo parse_product_info(const std::uint8_t* bytes);
ProductNotes parse_product_notes(const std::uint8_t* bytes);
EntryHeader parse_entry_header(const std::uint8_t* bytes);
EntryInfo parse_entry_info(const std::uint8_t* bytes);
ChunkHeader parse_chunk_header(const std::uint8_t* bytes);

// Storing: writes exactly the record's size into `bytes`. Text fields are
// written with their NUL and zeros after it.
void store_archive_header(const ArchiveHeader& record, std::uint8_t* bytes);
void store_product_info(const ProductInfo& record, std::uint8_t* bytes);
void store_product_notes(const ProductNotes& record, std::uint8_t* bytes);
void store_entry_header(const EntryHeader& record, std::uint8_t* bytes);
void store_entry_info(const EntryInfo& record, std::uint8_t* bytes);
void store_chunk_header(const ChunkHeader& record, std::uint8_t* bytes);

// Sets a text field; false (and the field unchanged) when `text` does not
// fit in the field with its terminator.
template <std::size_t N>
bool set_text(TextField<N>& field, std::string_view text) {
  if (text.size() > TextField<N>::capacity()) return false;
  field.bytes.fill('\0');
  for (std::size_t i = 0; i < text.size(); ++i) field.bytes[i] = text[i];
  return true;
}

// Little-endian access to raw record bytes.
constexpr std::uint16_t load_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
constexpr std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
constexpr void store_u16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
constexpr void store_u32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace pinstall
