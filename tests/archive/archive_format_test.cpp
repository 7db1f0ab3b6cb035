// The archive records against their raw bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/archive_format.h"

namespace {

using namespace pinstall;
using Raw = std::vector<std::uint8_t>;

// Every field set to a value that is not zero and differs from the others.
ProductInfo full_product_info() {
  // Every field gets a distinct value that is not zero. A field that a store or parse skips, swaps
  // or puts at the wrong offset therefore changes the bytes, and the round trip or the offset
  // checks catch it.
  ProductInfo r;
  set_text(r.archiver_version, "3.20");
  set_text(r.archiver_revision, "7");
  set_text(r.product_version, "2.01");
  set_text(r.product_revision, "4");
  set_text(r.product_name, "Sample Product");
  set_text(r.subtitle, "The subtitle line");
  set_text(r.install_directory, "\\SAMPLE");
  set_text(r.run_command, "SAMPLE");
  set_text(r.directory_alias, "SAMPLEDIR");
  set_text(r.copyright_year, "1993-94");
  set_text(r.copyright_holder, "Sample Maker");
  set_text(r.support_phone, "1-800-555-0199");
  // Each byte of each number differs, so any byte order other than little-endian is caught:
  // 0x01020304 must appear as 04 03 02 01 at offset 273.
  r.total_size = 0x01020304;
  r.space_needed_small_clusters = 0x05060708;
  r.space_needed_large_clusters = 0x090A0B0C;
  // These four single-byte fields are expected as the consecutive bytes 3, 2, 1, 5 from offset
  // 285.
  r.volume_count = 3;
  r.notes_line_count = 2;
  r.hide_copyright = 1;
  r.subtitle_after_copyright = 5;
  set_text(r.publisher, "Sample Publisher");
  r.product_code_mode = 2;
  // volume_size is signed. -2 must be stored as FE FF FF FF, in the four bytes after
  // product_code_mode's byte at offset 320.
  r.volume_size = -2;
  return r;
}

ProductNotes full_product_notes() {
  ProductNotes r;
  set_text(r.note_line_1, "First note");
  set_text(r.note_line_2, "Second note");
  set_text(r.product_code, "SMP-1");
  return r;
}

EntryHeader full_entry_header() {
  EntryHeader r;
  set_text(r.name, "SETUP.CFG");
  // The distinct bytes show where each number lands: 0x11223344 must read back as 44 33 22 11 at
  // offset 16.
  r.chunk_offset = 0x11223344;
  r.packed_size = 0x55667788;
  r.unpacked_size = 0x99AABBCC;
  // 0xDDEE is stored as EE DD at offset 28.
  r.method = 0xDDEE;
  return r;
}

EntryInfo full_entry_info() {
  EntryInfo r;
  r.file_time = 0x1234;
  r.file_date = 0x5678;
  r.checksum = 0x9ABC;
  set_text(r.subdirectory_1, "FIRST");
  set_text(r.subdirectory_2, "SECOND");
  return r;
}

ChunkHeader full_chunk_header() {
  ChunkHeader r;
  // The offset test expects this magic as its four characters in bytes 0 to 3.
  r.magic = CHUNK_MAGIC;
  r.unpacked_size = 0xCAFEF00D;
  r.method = 2;
  return r;
}

ArchiveHeader full_archive_header() {
  ArchiveHeader r;
  r.magic = ARCHIVE_MAGIC;
  // 0x0105 is stored as 05 01 at offset 4, and entry_count 0x0203 as 03 02 at offset 6.
  r.format_version = 0x0105;
  r.entry_count = 0x0203;
  return r;
}

// Stores a record and returns exactly `size` bytes.
template <class Record>
Raw stored(const Record& record, std::size_t size, void (*store)(const Record&, std::uint8_t*)) {
  // The buffer gets one byte past `size`, filled with 0xEE. A store that writes beyond the record
  // changes that byte and fails the check; the guard byte is dropped before returning.
  Raw raw(size + 1, 0xEE);  // one guard byte behind the record
  store(record, raw.data());
  EXPECT_EQ(raw[size], 0xEE) << "stored past the record's end";
  raw.pop_back();
  return raw;
}

// Stored, parsed and stored again, every byte is the same. With every field
// non-zero, a field that parsing skips or misplaces shows up as a change.
template <class Record>
void expect_round_trip(const Record& record, std::size_t size, void (*store)(const Record&, std::uint8_t*),
                       Record (*parse)(const std::uint8_t*)) {
  // Storing the parsed copy must give back the first bytes exactly. A parse that drops or moves a
  // field makes the two buffers differ.
  const Raw first = stored(record, size, store);
  const Raw second = stored(parse(first.data()), size, store);
  EXPECT_EQ(first, second);
}

TEST(ArchiveFormat, EveryRecordRoundTrips) {
  expect_round_trip(full_archive_header(), ARCHIVE_HEADER_SIZE, store_archive_header, parse_archive_header);
  expect_round_trip(full_product_info(), PRODUCT_INFO_SIZE, store_product_info, parse_product_info);
  expect_round_trip(full_product_notes(), PRODUCT_NOTES_SIZE, store_product_notes, parse_product_notes);
  expect_round_trip(full_entry_header(), ENTRY_HEADER_SIZE, store_entry_header, parse_entry_header);
  expect_round_trip(full_entry_info(), ENTRY_INFO_SIZE, store_entry_info, parse_entry_info);
  expect_round_trip(full_chunk_header(), CHUNK_HEADER_SIZE, store_chunk_header, parse_chunk_header);

  // Byte equality alone would not show a sign error that store and parse make alike. So a few
  // values are also checked directly: the signed volume_size, the last text field and the last
  // 32-bit size.
  const ProductInfo product = parse_product_info(stored(full_product_info(), PRODUCT_INFO_SIZE,
                                                        store_product_info).data());
  EXPECT_EQ(product.volume_size, -2);
  EXPECT_EQ(product.publisher.view(), "Sample Publisher");
  EXPECT_EQ(product.space_needed_large_clusters, 0x090A0B0Cu);
}

struct BytesAt {
  std::size_t offset;
  Raw bytes;
};

// Compares the slice at each offset with the expected bytes. Every offset plus length must lie
// inside `raw`, because the slice is taken with iterators and no bounds check.
void expect_bytes_at(const Raw& raw, const std::vector<BytesAt>& expected) {
  for (const BytesAt& field : expected) {
    const Raw actual(raw.begin() + static_cast<std::ptrdiff_t>(field.offset),
                     raw.begin() + static_cast<std::ptrdiff_t>(field.offset + field.bytes.size()));
    EXPECT_EQ(actual, field.bytes) << "at offset " << field.offset;
  }
}

// The text, then zeros up to `width`: text_bytes("2.01", 7) gives '2' '.' '0' '1' 0 0 0. The text
// must not be longer than `width`.
Raw text_bytes(const char* text, std::size_t width) {
  Raw bytes(width, 0);
  std::memcpy(bytes.data(), text, std::strlen(text));
  return bytes;
}

TEST(ArchiveFormat, FieldsLieAtTheirOffsetsLittleEndian) {
  expect_bytes_at(stored(full_archive_header(), ARCHIVE_HEADER_SIZE, store_archive_header),
                  {{0, {'P', 'L', 'R', 'C'}}, {4, {0x05, 0x01}}, {6, {0x03, 0x02}}});
  expect_bytes_at(stored(full_product_info(), PRODUCT_INFO_SIZE, store_product_info),
                  {{11, text_bytes("2.01", 7)},
                   {22, text_bytes("Sample Product", 40)},
                   {122, text_bytes("\\SAMPLE", 16)},
                   {253, text_bytes("1-800-555-0199", 20)},
                   {273, {0x04, 0x03, 0x02, 0x01}},
                   {285, {3, 2, 1, 5}},
                   {289, text_bytes("Sample Publisher", 31)},
                   {320, {2, 0xFE, 0xFF, 0xFF, 0xFF}}});
  expect_bytes_at(stored(full_product_notes(), PRODUCT_NOTES_SIZE, store_product_notes),
                  {{80, text_bytes("Second note", 70)}, {150, text_bytes("SMP-1", 10)}});
  expect_bytes_at(stored(full_entry_header(), ENTRY_HEADER_SIZE, store_entry_header),
                  {{0, text_bytes("SETUP.CFG", 16)},
                   {16, {0x44, 0x33, 0x22, 0x11}},
                   {20, {0x88, 0x77, 0x66, 0x55}},
                   {28, {0xEE, 0xDD}}});
  expect_bytes_at(stored(full_entry_info(), ENTRY_INFO_SIZE, store_entry_info),
                  {{0, {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}},
                   {6, text_bytes("FIRST", 14)},
                   {20, text_bytes("SECOND", 19)}});
  expect_bytes_at(stored(full_chunk_header(), CHUNK_HEADER_SIZE, store_chunk_header),
                  {{0, {'C', 'U', 'N', 'K'}}, {4, {0x0D, 0xF0, 0xFE, 0xCA}}, {8, {0x02, 0x00}}});
}

TEST(ArchiveFormat, TextFieldFilledToItsWidthKeepsATerminatorInMemory) {
  Raw raw = stored(full_product_info(), PRODUCT_INFO_SIZE, store_product_info);
  // The offset test puts product_name at offset 22 with a width of 40. Filling all 40 bytes leaves
  // the raw record with no NUL in that field.
  std::memset(raw.data() + 22, 'N', 40);  // product_name without a NUL
  const ProductInfo product = parse_product_info(raw.data());
  EXPECT_EQ(product.product_name.view(), std::string(40, 'N'));
  // The in-memory field is one byte wider than its raw width. Parsing puts the NUL there, so
  // view() stops after the 40 letters and does not run into subtitle.
  EXPECT_EQ(product.product_name.bytes[40], '\0');
  EXPECT_EQ(product.subtitle.view(), "The subtitle line");  // the next field is untouched

  // Stored again as it stands.
  EXPECT_EQ(stored(product, PRODUCT_INFO_SIZE, store_product_info), raw);
}

TEST(ArchiveFormat, BytesAfterTheTerminatorAreIgnoredAndStoredAsZeros) {
  Raw raw = stored(full_entry_info(), ENTRY_INFO_SIZE, store_entry_info);
  // sizeof leftover - 1 is 12: "OLD", a NUL and "LEFTOVER". This fits inside subdirectory_1's 14
  // bytes at offset 6.
  const char leftover[] = "OLD\0LEFTOVER";
  std::memcpy(raw.data() + 6, leftover, sizeof leftover - 1);  // subdirectory_1
  const EntryInfo info = parse_entry_info(raw.data());
  EXPECT_EQ(info.subdirectory_1.view(), "OLD");
  // From index 3, the terminator's place, every byte must be zero. Parsing drops what follows the
  // first NUL.
  for (std::size_t i = 3; i < info.subdirectory_1.bytes.size(); ++i) EXPECT_EQ(info.subdirectory_1.bytes[i], '\0');

  // Stored again, the field is "OLD" padded with zeros, so the leftover bytes do not survive.
  expect_bytes_at(stored(info, ENTRY_INFO_SIZE, store_entry_info), {{6, text_bytes("OLD", 14)}});
}

}  // namespace
