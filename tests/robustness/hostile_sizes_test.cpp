// Sizes an archive states that its data cannot back. A compressed entry
// whose unpacked size is far beyond what its packed bytes can hold would
// otherwise decode zero bits past the packed data until the size is
// reached: up to 4 GiB of garbage written to the user's disk from an
// archive of a few kilobytes, before the checksum test ends the run.
#include "archive/archive_format.h"
#include "robustness_fixture.h"
#include "support/small_product.h"

namespace robustness {
namespace {

using namespace pinstall;

// A sound stream gives at most 24 bytes per packed byte: a 30-byte match
// coded in a 1-bit symbol and a 9-bit distance.
constexpr std::uint64_t MOST_BYTES_PER_PACKED_BYTE = 24;

using HostileSizes = RobustnessFixture;

TEST_F(HostileSizes, AnUnpackedSizeThePackedDataCannotHoldEndsWithTheChecksumError) {
  const pellarc::ArchiveSpec blueprint = test_support::small_product();
  Bytes archive = pellarc::build_archive(blueprint);
  // COMET.EXE, the second entry, is compressed.
  const std::size_t first = pellarc::first_entry_offset(blueprint.format_version);
  const std::size_t second = first + ENTRY_RECORDS_SIZE + load_u32(archive.data() + first + 20);
  const std::uint32_t packed_length = load_u32(archive.data() + second + 20) - static_cast<std::uint32_t>(CHUNK_HEADER_SIZE);
  for (const std::uint32_t unpacked_size : {0xFFFFFF00u, 0x01000000u, 100 * packed_length}) {
    SCOPED_TRACE(unpacked_size);
    empty_drive_c();
    store_u32(archive.data() + second + 24, unpacked_size);
    write_archive(archive);
    const Outcome outcome = run({archive_path(), "/AUTO"});
    // Past the fixture's file size limit the run would end with (2, 3)
    // instead: the checksum error shows the decoding stopped early.
    EXPECT_TRUE(outcome.is_error(4, 1)) << outcome.text();
    EXPECT_LE(MOST_BYTES_PER_PACKED_BYTE * (packed_length + 2) + 30, FILE_SIZE_LIMIT);
    // The damaged file is never put in place.
    EXPECT_FALSE(fs::exists(drive_c() / "COMET/COMET.EXE"));
  }
}

}  // namespace
}  // namespace robustness
