// Streams, handles and directories of the disk services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace pinstall;
using test_support::bytes_of;
using test_support::read_file;
using test_support::write_file;

namespace {

class StreamTest : public ScratchDriveC {};

// The string is sized to count and then shrunk to what read_stream returned, so a short read shows
// as a shorter string.
std::string read_text(Stream* stream, std::size_t count) {
  std::string text(count, '\0');
  text.resize(read_stream(text.data(), count, stream));
  return text;
}

TEST_F(StreamTest, ReadsAcrossTheEndAndSeeks) {
  write_file(scratch / "data.bin", bytes_of("0123456789"));
  Stream* stream = open_stream("C:\\DATA.BIN", "rb");
  ASSERT_NE(stream, nullptr);

  EXPECT_EQ(read_text(stream, 4), "0123");
  EXPECT_FALSE(stream_at_end(stream));
  EXPECT_EQ(tell_stream(stream), 4u);
  EXPECT_EQ(read_text(stream, 6), "456789");
  // The end flag is set only after a read tries to go past the last byte, as with C stdio. A read
  // that stops exactly at the end does not set it.
  EXPECT_FALSE(stream_at_end(stream)) << "exactly up to the end is not past it";
  EXPECT_EQ(read_text(stream, 10), "");
  EXPECT_TRUE(stream_at_end(stream));

  // A successful seek clears the end flag.
  ASSERT_EQ(seek_stream(stream, 2, SeekOrigin::start), 0);
  EXPECT_FALSE(stream_at_end(stream));
  EXPECT_EQ(read_text(stream, 3), "234");
  // After "234" the position is 5, so -2 from the current position gives 3.
  ASSERT_EQ(seek_stream(stream, -2, SeekOrigin::current), 0);
  EXPECT_EQ(tell_stream(stream), 3u);
  EXPECT_EQ(read_text(stream, 100), "3456789");
  EXPECT_TRUE(stream_at_end(stream));
  // A negative absolute position is refused with -1.
  EXPECT_EQ(seek_stream(stream, -1, SeekOrigin::start), -1);
  EXPECT_EQ(close_stream(stream), 0);
}

TEST_F(StreamTest, WritesTruncatingTheFileOfAnyCase) {
  write_file(scratch / "OUT.TXT", bytes_of("an older and longer content"));
  // The lower-case name finds the existing OUT.TXT and truncates it. The check at the end of the
  // test confirms that no second file spelled out.txt was created.
  Stream* stream = open_stream("C:\\out.txt", "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_GE(stream_handle(stream), 0);
  EXPECT_EQ(write_stream("ab", 2, stream), 2u);
  EXPECT_EQ(print_stream(stream, "%s %d\r\n", "line", 7), 8);
  EXPECT_EQ(tell_stream(stream), 10u);
  EXPECT_EQ(close_stream(stream), 0);
  EXPECT_EQ(read_file(scratch / "OUT.TXT"), bytes_of("abline 7\r\n"));
  EXPECT_FALSE(fs::exists(scratch / "out.txt"));
}

TEST_F(StreamTest, RefusesWhatCannotBeOpened) {
  write_file(scratch / "A.TXT", bytes_of("a"));
  fs::create_directory(scratch / "DIR");
  // Refused: append, update and unknown or empty modes, missing files, directories in either mode,
  // a new file in a missing directory, and the unmapped drive Q.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\A.TXT", "a"},       {"C:\\A.TXT", "r+"},      {"C:\\A.TXT", "rw"},
      {"C:\\A.TXT", ""},        {"C:\\MISSING", "rb"},    {"C:\\MISSING", "r"},
      {"C:\\DIR", "rb"},        {"C:\\DIR", "wb"},        {"C:\\NO\\NEW.TXT", "wb"},
      {"Q:\\A.TXT", "rb"},      {"Q:\\NEW.TXT", "wb"},
  };
  for (const auto& [path, mode] : cases) EXPECT_EQ(open_stream(path, mode), nullptr) << path << " " << mode;
}

TEST_F(StreamTest, AFailedWriteIsReportedAgainAtClose) {
  // Writes to /dev/full fail with no space left. The 16384-byte block is large enough that the
  // write reports a short count straight away.
  Stream* stream = open_stream("/dev/full", "wb");
  ASSERT_NE(stream, nullptr);
  std::vector<char> block(16384, 'x');
  EXPECT_LT(write_stream(block.data(), block.size(), stream), block.size());
  EXPECT_EQ(print_stream(stream, "%s\r\n", "CODE"), -1);
  EXPECT_NE(close_stream(stream), 0);

  // A short text line can sit in the buffer, so its failure may only show when the stream is
  // flushed. The close must still report it.
  stream = open_stream("/dev/full", "w");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(print_stream(stream, "%s\r\n", "CODE"), -1);
  EXPECT_NE(close_stream(stream), 0) << "a text line that failed must fail the close";
}

TEST_F(StreamTest, NeverWritesThroughAFinalSymbolicLink) {
  fs::create_directory(scratch / "elsewhere");
  write_file(scratch / "elsewhere" / "target.txt", bytes_of("keep"));
  fs::create_symlink(scratch / "elsewhere" / "target.txt", scratch / "LINK.TXT");
  fs::create_symlink(scratch / "elsewhere" / "absent.txt", scratch / "DANGLING.TXT");

  // Opening for writing is refused when the last component is a symbolic link. This holds whether
  // the link is found by exact or by case-insensitive spelling, and even when the link dangles,
  // where an open would otherwise create its target.
  for (const char* path : {"C:\\LINK.TXT", "C:\\link.txt", "C:\\DANGLING.TXT"})
    EXPECT_EQ(open_stream(path, "wb"), nullptr) << path;
  EXPECT_EQ(read_file(scratch / "elsewhere" / "target.txt"), bytes_of("keep"));
  EXPECT_FALSE(fs::exists(scratch / "elsewhere" / "absent.txt"));

  // This stream is left open; the fixture's TearDown closes every stream.
  Stream* reading = open_stream("C:\\LINK.TXT", "rb");  // reading through a link is harmless
  ASSERT_NE(reading, nullptr);
  EXPECT_EQ(read_text(reading, 10), "keep");
}

// The pool is bounded: at least 4 streams open but fewer than 64. close_all_streams gives back
// every slot, even though none was closed one at a time.
TEST_F(StreamTest, ThePoolRunsOutAndIsGivenBackWhole) {
  write_file(scratch / "A.TXT", bytes_of("a"));
  int opened = 0;
  while (opened < 64 && open_stream("C:\\A.TXT", "rb") != nullptr) ++opened;
  EXPECT_GE(opened, 4);
  EXPECT_LT(opened, 64);
  close_all_streams();
  for (int i = 0; i < opened; ++i) EXPECT_NE(open_stream("C:\\A.TXT", "rb"), nullptr) << i;
}

class DiskHandleTest : public ScratchDriveC {};

// A length above INT32_MAX cannot be given as a signed 32-bit value and reads as -1. resize_file
// makes sparse files, so even 3 GiB costs no real space.
TEST_F(DiskHandleTest, LengthsAreSigned32Bit) {
  const std::pair<std::uintmax_t, std::int32_t> cases[] = {
      {0, 0}, {10, 10}, {INT32_MAX, INT32_MAX}, {std::uintmax_t{INT32_MAX} + 1, -1}, {3u << 30, -1}};
  for (const auto& [size, expected] : cases) {
    write_file(scratch / "FILE.BIN", {});
    fs::resize_file(scratch / "FILE.BIN", size);  // sparse: costs no disk space
    int handle = open_handle_read("C:\\file.bin");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(handle_length(handle), expected) << size;
    close_handle(handle);
  }
  EXPECT_EQ(open_handle_read("C:\\MISSING"), -1);
  // host() with no name is the scratch root itself, a directory, so opening it for reading must
  // fail.
  EXPECT_EQ(open_handle_read(host().c_str()), -1) << "a directory is no file";
  EXPECT_EQ(handle_length(-1), -1);
}

class DiskDirectoryTest : public ScratchDriveC {};

// make_directory fails when the name exists in any case. A parent spelled in another case is still
// found: "newdir" reaches NewDir. A host path is accepted as well.
TEST_F(DiskDirectoryTest, MakeDirectoryFailsWhenTheNameExistsInAnyCase) {
  EXPECT_EQ(make_directory("C:\\NewDir"), 0);
  EXPECT_TRUE(fs::is_directory(scratch / "NewDir"));
  EXPECT_EQ(make_directory("C:\\NEWDIR"), -1);
  EXPECT_EQ(make_directory("C:\\newdir\\SUB"), 0);
  EXPECT_TRUE(fs::is_directory(scratch / "NewDir" / "SUB"));
  EXPECT_EQ(make_directory("C:\\MISSING\\SUB"), -1);
  EXPECT_EQ(make_directory("Q:\\X"), -1);
  EXPECT_EQ(make_directory(host("HostDir").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(scratch / "HostDir"));
}

}  // namespace
