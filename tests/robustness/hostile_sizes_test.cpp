// Sizes an archive states that its data cannot back. A compressed entry
// whose unpacked size is far beyond what its packed bytes can hold would
// otherwise decode zero bits past the packed data until the size is
// reached: up to 4 GiB of garbage written to the user's disk from an
// archive of a few kilobytes, before the checksum test ends the run. Yet
// the zero bits that follow the packed data belong to the stream, and a
// sound stream may leave much of its file to them.
#include <algorithm>
#include <optional>

#include "archive/archive_format.h"
#include "robustness_fixture.h"
#include "support/small_product.h"
#include "support/zero_bit_file.h"

namespace robustness {
namespace {

using namespace pinstall;

// Packed bytes alone give at most 24 bytes each: a 30-byte match coded in
// a 1-bit symbol and a 9-bit distance.
constexpr std::uint64_t MOST_BYTES_PER_PACKED_BYTE = 24;

using HostileSizes = RobustnessFixture;

TEST_F(HostileSizes, ZeroBitsAfterThePackedDataDecodeAsFarAsTheStatedSpaceAllows) {
  struct Case {
    const char* what;
    Bytes file;
    bool zero_bits_only;  // no packed byte at all: the code is all zero bits
    std::optional<std::uint32_t> stated_space;  // instead of the sums the writer stores
    std::optional<std::uint32_t> stated_size;   // instead of the file's size
    bool completes;
  };
  const Case cases[] = {
      {"115 bytes of zero bits", test_support::zero_bit_file(115), true, {}, {}, true},
      {"300,000 bytes of zero bits", test_support::zero_bit_file(300000), true, {}, {}, true},
      // An archive whose writer stated no space still installs what its
      // packed bytes hold by themselves.
      {"stated space 0, packed bytes", test_support::small_product().entries[1].data, false, 0u, {}, true},
      {"stated space 0, zero bits", test_support::zero_bit_file(115), true, 0u, {}, false},
      {"a size beyond the stated space", test_support::zero_bit_file(115), true, 256u * 1024, 0xFFFFFF00u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_drive_c();
    pellarc::ArchiveSpec blueprint = test_support::small_product();
    pellarc::EntrySpec entry;
    entry.name = "ZERO.DAT";
    entry.data = c.file;
    entry.method = METHOD_LZHUF;
    if (c.zero_bits_only) entry.packed_payload = Bytes{};
    blueprint.entries = {entry};
    Bytes archive = pellarc::build_archive(blueprint);
    if (c.stated_space)
      pellarc::change_product_info(archive, [&](ProductInfo& product) {
        product.space_needed_small_clusters = *c.stated_space;
        product.space_needed_large_clusters = *c.stated_space;
      });
    if (c.stated_size)
      store_u32(archive.data() + pellarc::first_entry_offset(blueprint.format_version) + 24, *c.stated_size);
    write_archive(archive);
    const Outcome outcome = run({archive_path(), "/AUTO"});
    const fs::path installed = drive_c() / "COMET/ZERO.DAT";
    if (c.completes) {
      EXPECT_EQ(outcome.kind, Outcome::completed) << outcome.text();
      EXPECT_TRUE(test_support::read_file(installed) == c.file);
    } else {
      // Within the fixture's file size limit: decoding stopped at its bound.
      EXPECT_TRUE(outcome.is_error(4, 1)) << outcome.text();
      EXPECT_FALSE(fs::exists(installed));
    }
  }
}

TEST_F(HostileSizes, AnUnpackedSizeThePackedDataCannotHoldEndsWithTheChecksumError) {
  const pellarc::ArchiveSpec blueprint = test_support::small_product();
  Bytes archive = pellarc::build_archive(blueprint);
  // COMET.EXE, the second entry, is compressed.
  const std::size_t first = pellarc::first_entry_offset(blueprint.format_version);
  const std::size_t second = first + ENTRY_RECORDS_SIZE + load_u32(archive.data() + first + 20);
  const std::uint32_t packed_length = load_u32(archive.data() + second + 20) - static_cast<std::uint32_t>(CHUNK_HEADER_SIZE);
  const std::uint64_t stated_space = parse_product_info(archive.data() + ARCHIVE_HEADER_SIZE).space_needed_small_clusters;
  for (const std::uint32_t unpacked_size : {0xFFFFFF00u, 0x01000000u, 100 * packed_length}) {
    SCOPED_TRACE(unpacked_size);
    empty_drive_c();
    store_u32(archive.data() + second + 24, unpacked_size);
    write_archive(archive);
    const Outcome outcome = run({archive_path(), "/AUTO"});
    // Past the fixture's file size limit the run would end with (2, 3)
    // instead: the checksum error shows the decoding stopped early.
    EXPECT_TRUE(outcome.is_error(4, 1)) << outcome.text();
    EXPECT_LE(std::max(MOST_BYTES_PER_PACKED_BYTE * (packed_length + 2), stated_space) + 30, FILE_SIZE_LIMIT);
    // The damaged file is never put in place.
    EXPECT_FALSE(fs::exists(drive_c() / "COMET/COMET.EXE"));
  }
}

}  // namespace
}  // namespace robustness
