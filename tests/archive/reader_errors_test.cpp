// Every fatal error of the archive reader, each reached by a small fixture.
#include <gtest/gtest.h>

#include <string>

#include "archive_fixtures.h"
#include "platform/disk_files.h"

namespace archive_test {
namespace {

using namespace pinstall;
namespace fs = std::filesystem;

// One stored entry of 500 pattern bytes; the cases below cut, resize or split this same archive.
Bytes small_archive() { return pellarc::build_archive(sample_spec({stored_entry("DATA.BIN", pattern(500))})); }

// Splits the archive after `first_length` bytes and writes the pieces as consecutive volume files
// starting at `first`.
void write_two_volumes(const fs::path& first, std::size_t first_length) {
  pellarc::VolumeCut cut;
  cut.file_lengths = {first_length};
  pellarc::write_volumes(first, pellarc::cut_volumes(small_archive(), cut));
}

// Opens streams until the pool has none left; a present volume then cannot
// be opened, the one way to make that happen without a race.
void use_up_the_stream_pool(const fs::path& some_file) {
  // The bound of 64 ends the loop even if the pool never runs dry. The opened streams are never
  // closed, so the pool stays empty for the rest of the case.
  for (int i = 0; i < 64 && open_stream(some_file.c_str(), "rb") != nullptr; ++i) {
  }
}

// One fatal case. `what` labels the trace, `error_class` and `position` are the pair
// `ends_with_error` must see, and `run` drives the reader inside a fresh directory.
struct ErrorCase {
  const char* what;
  int error_class;
  int position;
  void (*run)(const fs::path& directory);
};

const ErrorCase ERROR_CASES[] = {
    {"an .EXE that cannot be opened", 1, 5,
     [](const fs::path& dir) {
       set_archive_path(dir / "MISSING.EXE");
       locate_archive();
     }},
    {"a separate archive that cannot be opened", 1, 15,
     [](const fs::path& dir) { open_archive(dir / "MISSING.PLC"); }},
    {"a magic other than PLRC", 3, 1,
     [](const fs::path& dir) {
       Bytes archive = small_archive();
       archive[3] = 'c';  // compared case-sensitively
       pellarc::write_bytes(dir / "PRODUCT.PLC", archive);
       open_archive(dir / "PRODUCT.PLC");
     }},
    {"format version 3", 3, 3,
     [](const fs::path& dir) {
       pellarc::ArchiveSpec blueprint = sample_spec({});
       // Only the version field differs from a valid archive, so the rejection comes from the
       // version check alone.
       blueprint.format_version = 3;
       pellarc::write_bytes(dir / "PRODUCT.PLC", pellarc::build_archive(blueprint));
       open_archive(dir / "PRODUCT.PLC");
     }},
    {"a file shorter than it was measured", 1, 22,
     [](const fs::path& dir) {
       pellarc::write_bytes(dir / "PRODUCT.PLC", small_archive());
       set_archive_path(dir / "PRODUCT.PLC");
       locate_archive();
       // The file is shrunk after `locate_archive` has measured it, so the header read asks for
       // bytes the measurement promised but the file no longer holds.
       fs::resize_file(dir / "PRODUCT.PLC", 100);
       read_archive_header();
     }},
    {"a one-file archive cut short", 1, 23,
     [](const fs::path& dir) {
       Bytes archive = small_archive();
       // 400 bytes is shorter than the whole archive, so the single file ends inside it with no
       // next volume to go on.
       archive.resize(400);
       pellarc::write_bytes(dir / "PRODUCT.PLC", archive);
       open_archive(dir / "PRODUCT.PLC");
     }},
    {"an empty .EXE", 1, 23,
     [](const fs::path& dir) {
       pellarc::write_bytes(dir / "EMPTY.EXE", {});
       set_archive_path(dir / "EMPTY.EXE");
       locate_archive();
     }},
    {"a present volume that cannot be opened", 1, 20,
     [](const fs::path& dir) {
       write_two_volumes(dir / "PRODUCT.PLC", 700);
       open_archive(dir / "PRODUCT.PLC");
       // Closing and clearing the current stream makes `advance_volume` open the next volume
       // itself, and the drained pool makes that open fail although the file exists.
       close_stream(state.archive_file);
       state.archive_file = nullptr;
       use_up_the_stream_pool(dir / "PRODUCT.PLC");
       advance_volume();
     }},
    {"a volume that cannot be opened after the prompt", 1, 21,
     [](const fs::path& dir) {
       write_two_volumes(dir / "PRODUCT.PLC", 700);
       // Hiding the second volume makes the reader prompt. Once the prompt has shown exactly once,
       // the callback puts the file back and drains the pool, so the open after the space key
       // fails. The `exists` check keeps it from doing this twice.
       fs::rename(dir / "PRODUCT.002", dir / "PRODUCT.X02");
       open_archive(dir / "PRODUCT.PLC");
       set_scripted_keys(" ");
       LostRowsRecorder lost_rows;
       lost_rows.on_rows_lost([&lost_rows, dir] {
         if (lost_rows.count("Insert disk number 2 and press SPACE BAR,") != 1 || fs::exists(dir / "PRODUCT.002"))
           return;
         fs::rename(dir / "PRODUCT.X02", dir / "PRODUCT.002");
         use_up_the_stream_pool(dir / "PRODUCT.002");
       });
       read_entry();
     }},
    {"an EntryHeader cut short in a one-file archive", 1, 10,
     [](const fs::path& dir) {
       Bytes archive = small_archive();
       // Ten bytes past the first entry's offset, so the file ends inside the first record read
       // for `DATA.BIN`.
       archive.resize(pellarc::first_entry_offset(5) + 10);
       pellarc::write_bytes(dir / "PRODUCT.PLC", archive);
       open_archive(dir / "PRODUCT.PLC");
       archive_has_entry("DATA.BIN");
     }},
    {"an EntryInfo cut short in a one-file archive", 1, 11,
     [](const fs::path& dir) {
       Bytes archive = small_archive();
       // Forty bytes past the same offset, later than the previous case, so per its label the cut
       // falls in the EntryInfo.
       archive.resize(pellarc::first_entry_offset(5) + 30 + 10);
       pellarc::write_bytes(dir / "PRODUCT.PLC", archive);
       open_archive(dir / "PRODUCT.PLC");
       archive_has_entry("DATA.BIN");
     }},
    {"an archive path without its terminator", 1, 5,
     [](const fs::path&) {
       // Every element is 'A', so no terminator is left anywhere in the array.
       state.archive_path.fill('A');
       locate_archive();
     }},
    {"an MZ header whose image length wraps past 4 GB", 1, 15,
     [](const fs::path& dir) {
       Bytes file = pellarc::mz_stub(600);
       store_u16(file.data() + 4, 0);  // 0 pages, 88 last-page bytes
       file.resize(2000);
       pellarc::write_bytes(dir / "WRAP.EXE", file);
       open_archive(dir / "WRAP.EXE");
     }},
    {"a named .EXE with nothing behind its image", 1, 15,
     [](const fs::path& dir) {
       pellarc::write_bytes(dir / "PLAIN.EXE", pellarc::mz_stub(2048));
       open_archive(dir / "PLAIN.EXE");
     }},
};

class ReaderErrorsTest : public ArchiveTest {};

TEST_F(ReaderErrorsTest, EachFailureEndsTheRunWithItsClassAndPosition) {
  // Each case gets a fresh run and its own scratch directory, so no state or file from an earlier
  // case can reach it.
  for (const ErrorCase& c : ERROR_CASES) {
    SCOPED_TRACE(c.what);
    test_support::start_fresh_run();
    const test_support::ScratchDirectory directory;
    EXPECT_TRUE(ends_with_error(c.error_class, c.position, [&] { c.run(directory.path()); }));
  }
}

// Restores the working directory at the end of a test.
class WorkingDirectory {
 public:
  // The old directory is saved before switching, and the destructor switches back even when an
  // expectation in between fails.
  explicit WorkingDirectory(const fs::path& path) : saved_(fs::current_path()) { fs::current_path(path); }
  ~WorkingDirectory() { fs::current_path(saved_); }
  // Copying is deleted so the saved directory is restored exactly once.
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  fs::path saved_;
};

TEST_F(ReaderErrorsTest, PathWithNoRoomForVolumeDigitsEndsTheRunInsteadOfWritingBeforeIt) {
  pellarc::VolumeCut cut;
  cut.file_lengths = {700};
  // Only the first volume is written, under the two-character relative name, so moving to a second
  // volume must derive a name from "AB".
  pellarc::write_bytes(scratch / "AB", pellarc::cut_volumes(small_archive(), cut)[0]);
  const WorkingDirectory in_scratch(scratch.path());
  EXPECT_TRUE(ends_with_error(1, 20, [] {
    open_archive("AB");
    read_entry();
  }));
  // The path still reads "AB" after the error, so nothing was written into it while trying to
  // place volume digits.
  EXPECT_STREQ(state.archive_path.data(), "AB");
}

}  // namespace
}  // namespace archive_test
