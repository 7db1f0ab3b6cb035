// Parsing and storing of the archive records at their fixed offsets.
//
// Each record has one table of field positions and one list of its fields
// that serves both directions, so that parsing and storing cannot disagree.
// A field's width follows from its in-memory type; the static_asserts check
// that the fields of every record follow each other without gap or overlap
// and cover the record exactly.
#include "archive/archive_format.h"

#include <concepts>
#include <initializer_list>
#include <type_traits>

namespace pinstall {
namespace {

// Bytes a field occupies in the archive.
template <class T>
struct FieldWidth {
  // Integers take their in-memory size, so the reads through load_u16 and load_u32 and the
  // static_asserts below all depend on std::uint16_t being 2 bytes and std::uint32_t and
  // std::int32_t being 4.
  static constexpr std::size_t value = sizeof(T);  // the integer types
};
template <std::size_t N>
struct FieldWidth<TextField<N>> {
  // A text field takes exactly N bytes in the archive, whatever its in-memory wrapper adds.
  static constexpr std::size_t value = N;
};
template <std::size_t N>
struct FieldWidth<std::array<char, N>> {
  static constexpr std::size_t value = N;
};

// Where a field of type T starts in its record.
template <class T>
struct Slot {
  std::size_t offset;
  // The width comes from the type alone, so a slot gives only its start; Slot<std::uint32_t>{273},
  // for example, covers bytes 273 to 276.
  static constexpr std::size_t width = FieldWidth<T>::value;
};

// A slot with its type erased, so that slots of different types can share one initializer_list in
// covers_exactly.
struct Span {
  std::size_t offset;
  std::size_t width;
};
template <class T>
constexpr Span span_of(Slot<T> slot) {
  return {slot.offset, Slot<T>::width};
}

// True when the spans, in order, start at 0, follow each other without gap
// or overlap, and end at record_size.
constexpr bool covers_exactly(std::size_t record_size, std::initializer_list<Span> spans) {
  // The running end of the fields checked so far. For the archive header, magic (0, 4) moves it to
  // 4, format_version (4, 2) to 6 and entry_count (6, 2) to 8, so the assert below passes only
  // when ARCHIVE_HEADER_SIZE is 8.
  std::size_t next = 0;
  for (const Span& span : spans) {
    // A gap, an overlap or a field listed out of offset order all make the start differ from the
    // running end.
    if (span.offset != next) return false;
    next += span.width;
  }
  return next == record_size;
}

namespace archive_header_at {
constexpr Slot<std::array<char, 4>> magic{0};
constexpr Slot<std::uint16_t> format_version{4};
constexpr Slot<std::uint16_t> entry_count{6};
static_assert(covers_exactly(ARCHIVE_HEADER_SIZE,
                             {span_of(magic), span_of(format_version), span_of(entry_count)}));
}  // namespace archive_header_at

namespace product_info_at {
constexpr Slot<TextField<7>> archiver_version{0};
constexpr Slot<TextField<4>> archiver_revision{7};
constexpr Slot<TextField<7>> product_version{11};
constexpr Slot<TextField<4>> product_revision{18};
constexpr Slot<TextField<40>> product_name{22};
constexpr Slot<TextField<60>> subtitle{62};
constexpr Slot<TextField<16>> install_directory{122};
constexpr Slot<TextField<9>> run_command{138};
constexpr Slot<TextField<56>> directory_alias{147};
constexpr Slot<TextField<10>> copyright_year{203};
constexpr Slot<TextField<40>> copyright_holder{213};
constexpr Slot<TextField<20>> support_phone{253};
// Each offset is the previous field's offset plus its width: support_phone starts at 253 and takes
// 20 bytes, so the next field starts at 273.
constexpr Slot<std::uint32_t> total_size{273};
constexpr Slot<std::uint32_t> space_needed_small_clusters{277};
constexpr Slot<std::uint32_t> space_needed_large_clusters{281};
constexpr Slot<std::uint8_t> volume_count{285};
constexpr Slot<std::uint8_t> notes_line_count{286};
constexpr Slot<std::uint8_t> hide_copyright{287};
constexpr Slot<std::uint8_t> subtitle_after_copyright{288};
constexpr Slot<TextField<31>> publisher{289};
constexpr Slot<std::uint8_t> product_code_mode{320};
// This ends at 325 (321 plus 4 bytes), which is the size the assert requires of PRODUCT_INFO_SIZE.
constexpr Slot<std::int32_t> volume_size{321};
static_assert(covers_exactly(
    PRODUCT_INFO_SIZE,
    {span_of(archiver_version), span_of(archiver_revision), span_of(product_version),
     span_of(product_revision), span_of(product_name), span_of(subtitle),
     span_of(install_directory), span_of(run_command), span_of(directory_alias),
     span_of(copyright_year), span_of(copyright_holder), span_of(support_phone),
     span_of(total_size), span_of(space_needed_small_clusters),
     span_of(space_needed_large_clusters), span_of(volume_count), span_of(notes_line_count),
     span_of(hide_copyright), span_of(subtitle_after_copyright), span_of(publisher),
     span_of(product_code_mode), span_of(volume_size)}));
}  // namespace product_info_at

namespace product_notes_at {
constexpr Slot<TextField<80>> note_line_1{0};
constexpr Slot<TextField<70>> note_line_2{80};
// This ends at 160, the size the assert requires of PRODUCT_NOTES_SIZE.
constexpr Slot<TextField<10>> product_code{150};
static_assert(covers_exactly(PRODUCT_NOTES_SIZE,
                             {span_of(note_line_1), span_of(note_line_2), span_of(product_code)}));
}  // namespace product_notes_at

namespace entry_header_at {
constexpr Slot<TextField<16>> name{0};
constexpr Slot<std::uint32_t> chunk_offset{16};
constexpr Slot<std::uint32_t> packed_size{20};
constexpr Slot<std::uint32_t> unpacked_size{24};
// This ends at 30, the size the assert requires of ENTRY_HEADER_SIZE.
constexpr Slot<std::uint16_t> method{28};
static_assert(covers_exactly(ENTRY_HEADER_SIZE,
                             {span_of(name), span_of(chunk_offset), span_of(packed_size),
                              span_of(unpacked_size), span_of(method)}));
}  // namespace entry_header_at

namespace entry_info_at {
constexpr Slot<std::uint16_t> file_time{0};
constexpr Slot<std::uint16_t> file_date{2};
constexpr Slot<std::uint16_t> checksum{4};
constexpr Slot<TextField<14>> subdirectory_1{6};
// This ends at 39, the size the assert requires of ENTRY_INFO_SIZE.
constexpr Slot<TextField<19>> subdirectory_2{20};
static_assert(covers_exactly(ENTRY_INFO_SIZE,
                             {span_of(file_time), span_of(file_date), span_of(checksum),
                              span_of(subdirectory_1), span_of(subdirectory_2)}));
}  // namespace entry_info_at

namespace chunk_header_at {
constexpr Slot<std::array<char, 4>> magic{0};
constexpr Slot<std::uint32_t> unpacked_size{4};
// This ends at 10, the size the assert requires of CHUNK_HEADER_SIZE.
constexpr Slot<std::uint16_t> method{8};
static_assert(covers_exactly(CHUNK_HEADER_SIZE,
                             {span_of(magic), span_of(unpacked_size), span_of(method)}));
}  // namespace chunk_header_at

// Fills a record from raw bytes. A slot whose type differs from the field's
// does not compile.
class RecordReader {
 public:
  // The pointer is not owned and nothing is bounds-checked, so the caller must supply at least the
  // full record size from this point.
  explicit RecordReader(const std::uint8_t* bytes) : bytes_(bytes) {}

  // The overload is picked by the slot's exact type, and a field of another type cannot bind to
  // that overload's reference, so the mismatch fails to compile.
  void field(Slot<std::uint8_t> slot, std::uint8_t& value) const { value = bytes_[slot.offset]; }
  void field(Slot<std::uint16_t> slot, std::uint16_t& value) const {
    value = load_u16(bytes_ + slot.offset);
  }
  void field(Slot<std::uint32_t> slot, std::uint32_t& value) const {
    value = load_u32(bytes_ + slot.offset);
  }
  void field(Slot<std::int32_t> slot, std::int32_t& value) const {
    // The four bytes are taken as an unsigned value and converted with wraparound, so FF FF FF FF
    // reads as -1.
    value = static_cast<std::int32_t>(load_u32(bytes_ + slot.offset));
  }
  template <std::size_t N>
  void field(Slot<std::array<char, N>> slot, std::array<char, N>& value) const {
    // The bytes are copied raw with no NUL handling, so a magic value keeps all four bytes.
    for (std::size_t i = 0; i < N; ++i) value[i] = static_cast<char>(bytes_[slot.offset + i]);
  }
  // The text up to its NUL (or the whole width when there is none); the
  // in-memory copy is zero after it, so it always has a terminator.
  template <std::size_t N>
  void field(Slot<TextField<N>> slot, TextField<N>& value) const {
    // Clearing first drops whatever the field held before; for N = 7 and bytes "1.0", NUL, "xyz",
    // only "1.0" is kept and everything after it is zero.
    value.bytes.fill('\0');
    for (std::size_t i = 0; i < N && bytes_[slot.offset + i] != 0; ++i)
      value.bytes[i] = static_cast<char>(bytes_[slot.offset + i]);
  }

 private:
  const std::uint8_t* bytes_;
};

// Writes a record into raw bytes.
class RecordWriter {
 public:
  // Writes only the bytes at its slots into a buffer the caller owns and sizes.
  explicit RecordWriter(std::uint8_t* bytes) : bytes_(bytes) {}

  void field(Slot<std::uint8_t> slot, const std::uint8_t& value) const {
    bytes_[slot.offset] = value;
  }
  void field(Slot<std::uint16_t> slot, const std::uint16_t& value) const {
    store_u16(bytes_ + slot.offset, value);
  }
  void field(Slot<std::uint32_t> slot, const std::uint32_t& value) const {
    store_u32(bytes_ + slot.offset, value);
  }
  void field(Slot<std::int32_t> slot, const std::int32_t& value) const {
    // The bit pattern is stored unchanged, so -1 becomes FF FF FF FF and parsing gives back -1.
    store_u32(bytes_ + slot.offset, static_cast<std::uint32_t>(value));
  }
  template <std::size_t N>
  void field(Slot<std::array<char, N>> slot, const std::array<char, N>& value) const {
    for (std::size_t i = 0; i < N; ++i) bytes_[slot.offset + i] = static_cast<std::uint8_t>(value[i]);
  }
  // The text and zeros after it. A text of the full width (set without a
  // terminator inside the field) is written as it stands.
  template <std::size_t N>
  void field(Slot<TextField<N>> slot, const TextField<N>& value) const {
    // Once a NUL is seen, every later byte is written as zero, so for width 4 the in-memory "AB",
    // NUL, "C" is stored as 41 42 00 00.
    bool ended = false;
    for (std::size_t i = 0; i < N; ++i) {
      if (value.bytes[i] == '\0') ended = true;
      bytes_[slot.offset + i] = ended ? 0 : static_cast<std::uint8_t>(value.bytes[i]);
    }
  }

 private:
  std::uint8_t* bytes_;
};

// A record of type Base, const when it is being stored.
template <class Record, class Base>
concept RecordOf = std::same_as<std::remove_const_t<Record>, Base>;

// The field lists, one per record, for both directions.
template <class Codec, RecordOf<ArchiveHeader> Record>
void transfer(const Codec& codec, Record& record) {
  using namespace archive_header_at;
  // The same list reads into a mutable record through RecordReader and stores a const one through
  // RecordWriter. The static_assert checks only the slot table, so a field missing from this list
  // would silently be neither parsed nor stored.
  codec.field(magic, record.magic);
  codec.field(format_version, record.format_version);
  codec.field(entry_count, record.entry_count);
}

// The list must name all 22 product_info_at slots; a field left out here would keep its default
// value when parsed and leave its bytes unwritten when stored.
template <class Codec, RecordOf<ProductInfo> Record>
void transfer(const Codec& codec, Record& record) {
  using namespace product_info_at;
  codec.field(archiver_version, record.archiver_version);
  codec.field(archiver_revision, record.archiver_revision);
  codec.field(product_version, record.product_version);
  codec.field(product_revision, record.product_revision);
  codec.field(product_name, record.product_name);
  codec.field(subtitle, record.subtitle);
  codec.field(install_directory, record.install_directory);
  codec.field(run_command, record.run_command);
  codec.field(directory_alias, record.directory_alias);
  codec.field(copyright_year, record.copyright_year);
  codec.field(copyright_holder, record.copyright_holder);
  codec.field(support_phone, record.support_phone);
  codec.field(total_size, record.total_size);
  codec.field(space_needed_small_clusters, record.space_needed_small_clusters);
  codec.field(space_needed_large_clusters, record.space_needed_large_clusters);
  codec.field(volume_count, record.volume_count);
  codec.field(notes_line_count, record.notes_line_count);
  codec.field(hide_copyright, record.hide_copyright);
  codec.field(subtitle_after_copyright, record.subtitle_after_copyright);
  codec.field(publisher, record.publisher);
  codec.field(product_code_mode, record.product_code_mode);
  codec.field(volume_size, record.volume_size);
}

template <class Codec, RecordOf<ProductNotes> Record>
void transfer(const Codec& codec, Record& record) {
  using namespace product_notes_at;
  codec.field(note_line_1, record.note_line_1);
  codec.field(note_line_2, record.note_line_2);
  codec.field(product_code, record.product_code);
}

template <class Codec, RecordOf<EntryHeader> Record>
void transfer(const Codec& codec, Record& record) {
  using namespace entry_header_at;
  codec.field(name, record.name);
  codec.field(chunk_offset, record.chunk_offset);
  codec.field(packed_size, record.packed_size);
  codec.field(unpacked_size, record.unpacked_size);
  codec.field(method, record.method);
}

template <class Codec, RecordOf<EntryInfo> Record>
void transfer(const Codec& codec, Record& record) {
  using namespace entry_info_at;
  codec.field(file_time, record.file_time);
  codec.field(file_date, record.file_date);
  codec.field(checksum, record.checksum);
  codec.field(subdirectory_1, record.subdirectory_1);
  codec.field(subdirectory_2, record.subdirectory_2);
}

template <class Codec, RecordOf<ChunkHeader> Record>
void transfer(const Codec& codec, Record& record) {
  using namespace chunk_header_at;
  codec.field(magic, record.magic);
  codec.field(unpacked_size, record.unpacked_size);
  codec.field(method, record.method);
}

// Record must be default-constructible; any member that no transfer list names keeps its default
// value.
template <class Record>
Record parse(const std::uint8_t* bytes) {
  Record record;
  // The temporary reader binds to the const Codec& parameter and lives until transfer returns.
  transfer(RecordReader(bytes), record);
  return record;
}

template <class Record>
void store(const Record& record, std::uint8_t* bytes) {
  // The record is const here, which RecordOf accepts through remove_const_t, and every
  // RecordWriter::field overload takes const references to match.
  transfer(RecordWriter(bytes), record);
}

}  // namespace

// The caller guarantees that bytes holds a whole record, here ARCHIVE_HEADER_SIZE bytes; nothing
// checks the length or the magic.
ArchiveHeader parse_archive_header(const std::uint8_t* bytes) { return parse<ArchiveHeader>(bytes); }
ProductInfo parse_product_info(const std::uint8_t* bytes) { return parse<ProductInfo>(bytes); }
ProductNotes parse_product_notes(const std::uint8_t* bytes) { return parse<ProductNotes>(bytes); }
EntryHeader parse_entry_header(const std::uint8_t* bytes) { return parse<EntryHeader>(bytes); }
EntryInfo parse_entry_info(const std::uint8_t* bytes) { return parse<EntryInfo>(bytes); }
ChunkHeader parse_chunk_header(const std::uint8_t* bytes) { return parse<ChunkHeader>(bytes); }

// Because the slots cover the record exactly, each store writes every byte of the record and none
// past it.
void store_archive_header(const ArchiveHeader& record, std::uint8_t* bytes) { store(record, bytes); }
void store_product_info(const ProductInfo& record, std::uint8_t* bytes) { store(record, bytes); }
void store_product_notes(const ProductNotes& record, std::uint8_t* bytes) { store(record, bytes); }
void store_entry_header(const EntryHeader& record, std::uint8_t* bytes) { store(record, bytes); }
void store_entry_info(const EntryInfo& record, std::uint8_t* bytes) { store(record, bytes); }
void store_chunk_header(const ChunkHeader& record, std::uint8_t* bytes) { store(record, bytes); }

}  // namespace pinstall
