// Where the archive starts: at byte 0 of a separate file, behind the MZ
// image of a named ".EXE", behind the ELF image of a host program file.
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "platform/disk_files.h"

namespace archive_test {
namespace {

using namespace pinstall;

class LocateArchiveTest : public ArchiveTest {
 protected:
  // Each test places this one-entry archive in a different kind of file, and
  // expect_archive_readable checks it.
  const pellarc::ArchiveSpec blueprint = sample_spec({stored_entry("FILE.DAT", pattern(300))});
  const Bytes archive = pellarc::build_archive(blueprint);

  // The archive can be read from where the reader found it.
  void expect_archive_readable() {
    read_archive_header();
    EXPECT_EQ(state.product.product_name.view(), "Sample Product");
    EXPECT_EQ(read_entry().data, blueprint.entries[0].data);
  }
};

TEST_F(LocateArchiveTest, SeparateArchiveStartsAtByteZeroAndIsOpenedLater) {
  pellarc::write_bytes(scratch / "PRODUCT.PLC", archive);
  set_archive_path(scratch / "PRODUCT.PLC");
  locate_archive();
  // A separate archive starts at 0 and ends at its own size. It is not left open here;
  // read_archive_header opens it.
  EXPECT_EQ(state.archive_start, 0u);
  EXPECT_EQ(state.volume_end, archive.size());
  EXPECT_EQ(state.archive_file, nullptr);
  expect_archive_readable();
}

TEST_F(LocateArchiveTest, ExeInAnyCaseStartsBehindItsMzImage) {
  struct Case {
    const char* name;
    std::uint32_t image_length;
  };
  // The .EXE suffix is matched in any case. The image lengths include 512 and 1536, multiples of
  // the MZ page size, which store a last-page count of zero.
  for (const Case& c : {Case{"SETUP.EXE", 1000}, Case{"setup.exe", 512}, Case{"Setup.ExE", 1536}}) {
    SCOPED_TRACE(c.name);
    test_support::start_fresh_run();
    pellarc::write_bytes(scratch / c.name, pellarc::self_extracting(pellarc::mz_stub(c.image_length), archive));
    set_archive_path(scratch / c.name);
    locate_archive();
    EXPECT_EQ(state.archive_start, c.image_length);
    EXPECT_EQ(state.volume_end, c.image_length + archive.size());
    ASSERT_NE(state.archive_file, nullptr);
    EXPECT_EQ(tell_stream(state.archive_file), 6u);  // left open behind the header it read
    expect_archive_readable();
  }
}

TEST_F(LocateArchiveTest, MzImageUnderAnotherNameIsReadFromByteZero) {
  pellarc::write_bytes(scratch / "SETUP.BIN", pellarc::self_extracting(pellarc::mz_stub(600), archive));
  set_archive_path(scratch / "SETUP.BIN");
  locate_archive();
  EXPECT_EQ(state.archive_start, 0u);
  // Only a name ending in .EXE is measured as an MZ image. Here reading starts at byte 0, finds
  // the image where the archive header should be, and ends with error 3 at position 1.
  EXPECT_TRUE(ends_with_error(3, 1, read_archive_header));
}

TEST_F(LocateArchiveTest, NamedElfFileStartsBehindItsImage) {
  for (int bits : {32, 64}) {
    SCOPED_TRACE(bits);
    test_support::start_fresh_run();
    pellarc::write_bytes(scratch / "setup.run", pellarc::self_extracting(pellarc::elf_stub(2000, bits), archive));
    set_archive_path(scratch / "setup.run");
    locate_archive();
    EXPECT_EQ(state.archive_start, 2000u);
    expect_archive_readable();
  }
}

TEST_F(LocateArchiveTest, TheRunningProgramCarriesNoArchive) {
  // The test program itself has nothing appended, so the archive's start equals its end, the
  // file's size, and no file is left open.
  locate_own_archive("/proc/self/exe");
  EXPECT_EQ(state.archive_start, state.volume_end);
  EXPECT_EQ(state.volume_end, std::filesystem::file_size("/proc/self/exe"));
  EXPECT_EQ(state.archive_file, nullptr);
}

TEST_F(LocateArchiveTest, ProgramFileWithAnArchiveAppendedIsSelfExtracting) {
  const Bytes program = test_support::read_file("/proc/self/exe");
  pellarc::write_bytes(scratch / "SAMPLE.run", pellarc::self_extracting(program, archive));

  // The same program file with the archive appended is measured to the end of its image, so the
  // archive starts right after the copied program.
  locate_own_archive((scratch / "SAMPLE.run").c_str());
  EXPECT_EQ(state.archive_start, program.size());
  EXPECT_EQ(state.volume_end, program.size() + archive.size());
  ASSERT_NE(state.archive_file, nullptr);
  expect_archive_readable();

  // Named on the command line, the same file is measured the same way.
  test_support::start_fresh_run();
  set_archive_path(scratch / "SAMPLE.run");
  locate_archive();
  EXPECT_EQ(state.archive_start, program.size());
}

TEST_F(LocateArchiveTest, NamedExeWithNothingBehindItsImageIsClosedAndThenRefused) {
  pellarc::write_bytes(scratch / "PLAIN.EXE", pellarc::mz_stub(1024));
  set_archive_path(scratch / "PLAIN.EXE");
  locate_archive();
  // The measured image fills the whole file, so start and end are both 1024 and the file is closed
  // again.
  EXPECT_EQ(state.archive_start, 1024u);
  EXPECT_EQ(state.volume_end, 1024u);
  EXPECT_EQ(state.archive_file, nullptr);
  // With no bytes to read, the header read fails with error 1 at position 15.
  EXPECT_TRUE(ends_with_error(1, 15, read_archive_header));
}

}  // namespace
}  // namespace archive_test
