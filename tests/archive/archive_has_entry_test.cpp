// The name lookup over the first four entries.
#include <gtest/gtest.h>

#include <string>

#include "archive_fixtures.h"
#include "platform/disk_files.h"

namespace archive_test {
namespace {

using namespace pinstall;

class ArchiveHasEntryTest : public ArchiveTest {};

// Entry i is named Ei.DAT and holds 100 + 37 * i bytes from seed i, so E1.DAT holds 137 bytes and
// no two entries have the same data.
pellarc::ArchiveSpec numbered_entries(int count) {
  std::vector<pellarc::EntrySpec> entries;
  for (int i = 1; i <= count; ++i)
    entries.push_back(stored_entry("E" + std::to_string(i) + ".DAT", pattern(100 + 37 * i, i)));
  return sample_spec(entries);
}

TEST_F(ArchiveHasEntryTest, LooksAtTheFirstFourEntriesAndLeavesThePositionAlone) {
  struct Case {
    int entries;
    const char* name;
    int expected;
  };
  // The cases check that matching ignores case (e2.dat), that a name beyond the archive is not
  // found (E3 of two), and that with ten entries only E1 to E4 are searched, so E5 and E10 are
  // missed.
  for (const Case& c : {Case{2, "E2.DAT", 1}, Case{2, "e2.dat", 1}, Case{2, "E3.DAT", 0}, Case{10, "E1.DAT", 1},
                        Case{10, "E4.DAT", 1}, Case{10, "E5.DAT", 0}, Case{10, "E10.DAT", 0}}) {
    SCOPED_TRACE(std::to_string(c.entries) + " entries, " + c.name);
    test_support::start_fresh_run();
    const pellarc::ArchiveSpec blueprint = numbered_entries(c.entries);
    pellarc::write_bytes(scratch / "PRODUCT.PLC", pellarc::build_archive(blueprint));
    open_archive(scratch / "PRODUCT.PLC");
    // The lookup has to put the stream back where it was. The installation then reads the first
    // entry as if no lookup had happened.
    const std::uint32_t before = tell_stream(state.archive_file);
    EXPECT_EQ(archive_has_entry(c.name), c.expected);
    EXPECT_EQ(tell_stream(state.archive_file), before);
    EXPECT_EQ(read_entry().data, blueprint.entries[0].data);  // the installation goes on from there
  }
}

TEST_F(ArchiveHasEntryTest, StopsQuietlyAtTheEndOfTheFirstVolume) {
  const pellarc::ArchiveSpec blueprint = numbered_entries(3);
  // The second entry's offset is first_entry_offset(5), plus E1's 69 bytes of entry records, its
  // 10-byte chunk header and its 137 data bytes.
  const std::size_t second_entry = pellarc::first_entry_offset(5) + 69 + 10 + 137;
  pellarc::VolumeCut cut;
  cut.file_lengths = {second_entry + 12};  // inside the second EntryHeader
  pellarc::write_volumes(scratch / "PRODUCT.PLC", pellarc::cut_volumes(pellarc::build_archive(blueprint), cut));
  open_archive(scratch / "PRODUCT.PLC");
  const std::uint32_t before = tell_stream(state.archive_file);

  // The first volume ends 12 bytes into E2's header, so E3 is never reached. The result is a quiet
  // 0, not an error or a prompt for the next volume.
  EXPECT_EQ(archive_has_entry("E3.DAT"), 0);  // beyond the cut: never looked at
  EXPECT_EQ(archive_has_entry("E1.DAT"), 1);
  EXPECT_EQ(tell_stream(state.archive_file), before);
  // Volume 1 is still current, so the lookup asked for no further volume.
  EXPECT_EQ(state.volume_number, 1);
}

}  // namespace
}  // namespace archive_test
