// Reading one byte sequence across volume files: cuts anywhere, the disk
// prompt for a missing volume, and the byte reader's refills.
#include <gtest/gtest.h>

#include <limits>
#include <utility>

#include "archive_fixtures.h"
#include "dialogue/messages.h"
#include "platform/disk_files.h"
#include "support/screen_text.h"

namespace archive_test {
namespace {

using namespace pinstall;

// The prompt's first row, counted in the rows that scroll off the screen and in what is left on
// it.
const char* const DISK_2_PROMPT = "Insert disk number 2 and press SPACE BAR,";

class VolumeReaderTest : public ArchiveTest {
 protected:
  // Writes the archive cut after `first_length` bytes as PRODUCT.PLC and
  // PRODUCT.002; returns the second volume's bytes.
  Bytes write_two_volumes(const Bytes& archive, std::size_t first_length) {
    pellarc::VolumeCut cut;
    cut.file_lengths = {first_length};
    const std::vector<Bytes> volumes = pellarc::cut_volumes(archive, cut);
    pellarc::write_volumes(scratch / "PRODUCT.PLC", volumes);
    // The second volume's bytes are returned so a test can write that file again later, as the
    // prompt test does once the prompt appears.
    return volumes[1];
  }
};

TEST_F(VolumeReaderTest, EveryRecordAndBlockCutAtAnyByteIsReadWhole) {
  const pellarc::ArchiveSpec blueprint =
      sample_spec({stored_entry("ONE.DAT", pattern(12, 1)), stored_entry("TWO.DAT", pattern(12, 2))});
  const Bytes archive = pellarc::build_archive(blueprint);
  // Every cut from the second byte to the last, so the volume boundary falls once inside each
  // record, chunk header and data byte.
  for (std::size_t cut = 1; cut < archive.size(); ++cut) {
    test_support::start_fresh_run();
    // New files each time: truncating the old ones makes the file system flush them.
    std::filesystem::remove(scratch / "PRODUCT.PLC");
    std::filesystem::remove(scratch / "PRODUCT.002");
    write_two_volumes(archive, cut);
    open_archive(scratch / "PRODUCT.PLC");
    EXPECT_EQ(state.header.entry_count, 2);
    EXPECT_EQ(state.product.product_name.view(), "Sample Product");
    EXPECT_EQ(state.notes.product_code.view(), "SMP");
    const EntryRead one = read_entry();
    const EntryRead two = read_entry(true);  // its data through the byte reader
    EXPECT_EQ(one.header.name.view(), "ONE.DAT");
    EXPECT_EQ(one.info.file_time, pellarc::DEFAULT_FILE_TIME);
    EXPECT_EQ(one.chunk.magic, CHUNK_MAGIC);
    EXPECT_EQ(one.data, blueprint.entries[0].data);
    // The header, record and chunk fields are checked as well as the data, so a field assembled
    // across the cut with a byte lost or doubled shows up.
    EXPECT_EQ(two.header.packed_size, 22u);
    EXPECT_EQ(two.info.file_date, pellarc::DEFAULT_FILE_DATE);
    EXPECT_EQ(two.chunk.unpacked_size, 12u);
    EXPECT_EQ(two.data, blueprint.entries[1].data);
    // The second volume was opened and the disk number stayed 1, because a volume found without
    // prompting does not count as a disk change.
    EXPECT_EQ(state.volume_number, 2);
    EXPECT_EQ(state.disk_number, 1);
    // Stops at the first cut that fails and names it, instead of repeating the same failure for
    // every later cut.
    if (HasFailure()) {
      ADD_FAILURE() << "with the cut after byte " << cut;
      break;
    }
  }
}

TEST_F(VolumeReaderTest, VolumesAtHandAreOpenedWithoutTouchingTheScreen) {
  const pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("DATA.BIN", pattern(2000))});
  pellarc::VolumeCut cut;
  // With 800-byte volumes the 2000-byte entry plus records spans four files, all present, so the
  // reader moves on with no prompt. The empty screen and disk number 1 confirm that.
  cut.volume_size = 800;
  pellarc::write_volumes(scratch / "PRODUCT.PLC", pellarc::cut_volumes(pellarc::build_archive(blueprint), cut));

  open_archive(scratch / "PRODUCT.PLC");
  EXPECT_EQ(read_entry(true).data, blueprint.entries[0].data);
  EXPECT_EQ(state.volume_number, 4);
  EXPECT_EQ(state.disk_number, 1);
  for (int row = 1; row <= SCREEN_ROWS; ++row) EXPECT_EQ(test_support::screen_line(row), "") << row;
}

TEST_F(VolumeReaderTest, LaterVolumeIsReadOnlyUpToTheVolumeSize) {
  const pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("DATA.BIN", pattern(600))});
  const Bytes archive = pellarc::build_archive(blueprint);
  // The second volume opened while the header is read (cut at 100) or later.
  for (std::size_t first_length : {100u, 550u}) {
    SCOPED_TRACE(first_length);
    test_support::start_fresh_run();
    pellarc::VolumeCut cut;
    // The stored volume size of 600 tells the reader where the second volume's archive bytes end,
    // even though that file holds 650.
    cut.file_lengths = {first_length, 600};
    cut.stored_volume_size = 600;
    std::vector<Bytes> volumes = pellarc::cut_volumes(archive, cut);
    volumes[1].resize(650, 0xEE);  // bytes beyond the volume size are no part of the archive
    pellarc::write_volumes(scratch / "PRODUCT.PLC", volumes);

    open_archive(scratch / "PRODUCT.PLC");
    // With the cut at 100 the second volume is already open while the header is read. The data
    // then goes through the byte reader, and both paths must stop at 600 and go on to the third
    // volume.
    EXPECT_EQ(read_entry(first_length == 100).data, blueprint.entries[0].data);
    EXPECT_EQ(state.volume_number, 3);
  }
}

TEST_F(VolumeReaderTest, MissingVolumeIsAskedForOnEveryKeyUntilEsc) {
  const Bytes archive = pellarc::build_archive(sample_spec({stored_entry("DATA.BIN", pattern(500))}));
  write_two_volumes(archive, 700);
  std::filesystem::rename(scratch / "PRODUCT.002", scratch / "PRODUCT.X02");  // not where it is sought
  // Three prompts follow: the first, one after 'a', one after the space. Each key is followed by
  // "Checking disk...", which makes two, and the ended script then answers ESC.
  set_scripted_keys("a ");  // then ESC: the script has ended
  LostRowsRecorder recorder;

  const int status = test_support::run_until_exit([this] {
    open_archive(scratch / "PRODUCT.PLC");
    read_entry();
  });
  // The user's abort ends the run with status 0.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(recorder.count(DISK_2_PROMPT), 3);
  EXPECT_EQ(recorder.count("or press ESC to abort."), 3);
  EXPECT_EQ(recorder.count("Checking disk..."), 2);
  EXPECT_TRUE(screen_shows("Checking disk..."));
  EXPECT_TRUE(screen_shows("Installation aborted by user."));
  EXPECT_EQ(state.disk_number, 2);  // once per volume change, not per prompt
}

TEST_F(VolumeReaderTest, VolumeThatAppearsWhileThePromptWaitsIsReadAndTheProgressRedrawn) {
  const pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("DATA.BIN", pattern(1234))});
  const Bytes second = write_two_volumes(pellarc::build_archive(blueprint), 900);
  // An empty file at the sought name is treated like a missing one, so the prompt still appears.
  pellarc::write_bytes(scratch / "PRODUCT.002", {});  // an empty volume counts as missing
  set_scripted_keys("x");
  LostRowsRecorder recorder;
  bool written = false;
  // As soon as the first prompt is on screen the real volume is written, once, guarded by
  // `written`. The single key 'x' then finds it, and no second prompt follows.
  recorder.on_rows_lost([&] {
    if (recorder.count(DISK_2_PROMPT) == 1 && !written) pellarc::write_bytes(scratch / "PRODUCT.002", second);
    written = recorder.count(DISK_2_PROMPT) == 1;
  });

  open_archive(scratch / "PRODUCT.PLC");
  EXPECT_EQ(read_entry().data, blueprint.entries[0].data);
  EXPECT_EQ(recorder.count(DISK_2_PROMPT), 1);
  EXPECT_EQ(state.disk_number, 2);

  // The progress screen, with the cursor where the running count goes.
  EXPECT_EQ(test_support::screen_line(7), test_support::centered("Installing from disk number 2."));
  EXPECT_EQ(test_support::screen_line(8), "");
  EXPECT_EQ(test_support::screen_line(9), test_support::centered("Installed          bytes of     1234."));
  EXPECT_EQ(screen_cursor_row(), 9);
  EXPECT_EQ(screen_cursor_column(), COUNTER_COLUMN);
}

// (volume, position) after every refill of the byte reader.
std::vector<std::pair<int, std::uint32_t>> refills_while_reading(std::uint32_t length, const Bytes& expected) {
  std::vector<std::pair<int, std::uint32_t>> refills;
  Bytes bytes(length);
  std::uint32_t position = tell_stream(state.archive_file);
  int volume = state.volume_number;
  for (std::uint32_t i = 0; i < length; ++i) {
    bytes[i] = read_archive_byte(length - i);
    if (tell_stream(state.archive_file) != position || state.volume_number != volume) {
      position = tell_stream(state.archive_file);
      volume = state.volume_number;
      refills.emplace_back(volume, position);
    }
  }
  EXPECT_EQ(bytes, expected);
  return refills;
}

TEST_F(VolumeReaderTest, RefillsTakeAtMostTheBufferAndNeverMoreThanTheEntryHolds) {
  const Bytes data = pattern(20000);
  pellarc::write_bytes(scratch / "PRODUCT.PLC", pellarc::build_archive(sample_spec({stored_entry("BIG", data)})));
  open_archive(scratch / "PRODUCT.PLC");
  read_blocks(ENTRY_RECORDS_SIZE + CHUNK_HEADER_SIZE);
  const std::uint32_t start = tell_stream(state.archive_file);

  // The first refill takes a full buffer of 16384 bytes. The second takes only the 3616 bytes left
  // in the entry and ends at start + 20000, not a buffer further.
  const std::vector<std::pair<int, std::uint32_t>> expected{{1, start + 16384}, {1, start + 20000}};
  EXPECT_EQ(refills_while_reading(20000, data), expected);
}

TEST_F(VolumeReaderTest, RefillsStopAtTheVolumeSizeAndGoOnInTheNextVolume) {
  const Bytes data = pattern(15000);
  pellarc::VolumeCut cut;
  cut.volume_size = 10000;
  pellarc::write_volumes(scratch / "PRODUCT.PLC",
                         pellarc::cut_volumes(pellarc::build_archive(sample_spec({stored_entry("BIG", data)})), cut));
  open_archive(scratch / "PRODUCT.PLC");
  read_blocks(ENTRY_RECORDS_SIZE + CHUNK_HEADER_SIZE);
  const std::uint32_t data_start = tell_stream(state.archive_file);
  // Reading up to position 9000 leaves 1000 bytes before the 10000-byte volume size, so the next
  // refill must stop there.
  const Bytes head = read_blocks(9000 - data_start);  // up to position 9000 of the first volume

  const Bytes rest(data.begin() + static_cast<std::ptrdiff_t>(head.size()), data.end());
  // The first refill ends at 10000 on volume 1 although more data follows. The next continues in
  // volume 2 and stops where the entry ends.
  const std::vector<std::pair<int, std::uint32_t>> expected{{1, 10000}, {2, 5572}};
  EXPECT_EQ(refills_while_reading(static_cast<std::uint32_t>(rest.size()), rest), expected);
}

TEST_F(VolumeReaderTest, HostileVolumeSizesNeitherOverrunNorHang) {
  const pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("DATA.BIN", pattern(1000))});
  const Bytes archive = pellarc::build_archive(blueprint);
  struct Case {
    std::size_t first_length;
    std::int32_t stored_volume_size;
  };
  // A size of 0 or less cuts nothing; a first volume longer than the size
  // (1200 > 600) makes the byte reader's cut negative.
  for (const Case& c : {Case{700, 0}, Case{700, -1}, Case{700, std::numeric_limits<std::int32_t>::min()},
                        Case{1200, 600}}) {
    SCOPED_TRACE(c.stored_volume_size);
    test_support::start_fresh_run();
    pellarc::VolumeCut cut;
    cut.file_lengths = {c.first_length};
    cut.stored_volume_size = c.stored_volume_size;
    pellarc::write_volumes(scratch / "PRODUCT.PLC", pellarc::cut_volumes(archive, cut));
    open_archive(scratch / "PRODUCT.PLC");
    EXPECT_EQ(read_entry(true).data, blueprint.entries[0].data);
    EXPECT_EQ(state.volume_number, 2);
  }
}

}  // namespace
}  // namespace archive_test
