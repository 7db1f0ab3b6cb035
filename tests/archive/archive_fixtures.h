// Shared pieces of the archive reader's tests: sample archives built with
// the archive writer, reading helpers, and the check of a fatal error's
// class and position on the screen.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "pellarc/archive_writer.h"
#include "platform/console.h"
#include "platform/screen_model.h"
#include "support/test_support.h"

namespace archive_test {

using pellarc::Bytes;

// Bytes that differ from their neighbours and do not repeat every 256.
inline Bytes pattern(std::size_t size, unsigned seed = 1) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * (2 * seed + 1) + i / 251 + seed);
  return bytes;
}

inline pellarc::EntrySpec stored_entry(std::string name, Bytes data) {
  pellarc::EntrySpec entry;
  entry.name = std::move(name);
  entry.data = std::move(data);
  return entry;
}

inline pellarc::ArchiveSpec sample_spec(std::vector<pellarc::EntrySpec> entries) {
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.product_name, "Sample Product");
  pellarc::put_text(blueprint.product.install_directory, "\\SAMPLE");
  pellarc::put_text(blueprint.notes.product_code, "SMP");
  blueprint.entries = std::move(entries);
  return blueprint;
}

inline void set_archive_path(const std::filesystem::path& path) {
  ASSERT_TRUE(pinstall::copy_text(pinstall::state.archive_path, path.c_str())) << path;
}

// Finds and validates the archive in `path`, as a run does with a file
// named on the command line.
inline void open_archive(const std::filesystem::path& path) {
  set_archive_path(path);
  pinstall::locate_archive();
  pinstall::read_archive_header();
}

// Reads `length` bytes with read_archive in blocks of at most 16384.
inline Bytes read_blocks(std::uint32_t length) {
  Bytes bytes(length);
  for (std::uint32_t at = 0; at < length;) {
    const auto block = static_cast<std::uint16_t>(std::min<std::uint32_t>(length - at, 16384));
    pinstall::read_archive(bytes.data() + at, 1, block);
    at += block;
  }
  return bytes;
}

// Takes `length` bytes from the byte reader the way the decoder does.
inline Bytes read_bytes(std::uint32_t length) {
  Bytes bytes(length);
  for (std::uint32_t i = 0; i < length; ++i) bytes[i] = pinstall::read_archive_byte(length - i);
  return bytes;
}

struct EntryRead {
  pinstall::EntryHeader header;
  pinstall::EntryInfo info;
  pinstall::ChunkHeader chunk;
  Bytes data;
};

// The next entry: its three records through read_archive, then its data
// through read_archive or through the byte reader.
inline EntryRead read_entry(bool through_byte_reader = false) {
  EntryRead entry;
  std::uint8_t raw[pinstall::ENTRY_RECORDS_SIZE];
  pinstall::read_archive(raw, 1, pinstall::ENTRY_HEADER_SIZE);
  entry.header = pinstall::parse_entry_header(raw);
  pinstall::read_archive(raw, pinstall::ENTRY_INFO_SIZE, 1);
  entry.info = pinstall::parse_entry_info(raw);
  pinstall::read_archive(raw, 1, pinstall::CHUNK_HEADER_SIZE);
  entry.chunk = pinstall::parse_chunk_header(raw);
  const std::uint32_t length = entry.header.packed_size - static_cast<std::uint32_t>(pinstall::CHUNK_HEADER_SIZE);
  entry.data = through_byte_reader ? read_bytes(length) : read_blocks(length);
  return entry;
}

inline bool screen_shows(const std::string& text) {
  for (int row = 1; row <= pinstall::SCREEN_ROWS; ++row)
    if (test_support::screen_line(row).find(text) != std::string::npos) return true;
  return false;
}

inline std::string screen_text() {
  std::string text;
  for (int row = 1; row <= pinstall::SCREEN_ROWS; ++row) text += test_support::screen_line(row) + "\n";
  return text;
}

// The body ends the run through the fatal error report with this class
// and position (and the exit status of every early end, 0).
inline ::testing::AssertionResult ends_with_error(int error_class, int position,
                                                  const std::function<void()>& body) {
  const int status = test_support::run_until_exit(body);
  const std::string expected =
      "error #" + std::to_string(error_class) + " at position " + std::to_string(position);
  if (status != 0) return ::testing::AssertionFailure() << "exit status " << status;
  if (!screen_shows(expected))
    return ::testing::AssertionFailure() << "no \"" << expected << "\" on the screen:\n" << screen_text();
  return ::testing::AssertionSuccess();
}

// Records every screen row that holds text just before it is cleared or
// scrolled off, and can act at that moment: a prompt's rows are lost when
// its key has been read, which is when a test lets a volume "appear".
class LostRowsRecorder {
 public:
  LostRowsRecorder() {
    rows().clear();
    action() = nullptr;
    pinstall::set_rows_lost_hook(record);
  }
  ~LostRowsRecorder() {
    pinstall::set_rows_lost_hook(nullptr);
    action() = nullptr;
  }
  LostRowsRecorder(const LostRowsRecorder&) = delete;
  LostRowsRecorder& operator=(const LostRowsRecorder&) = delete;

  void on_rows_lost(std::function<void()> act) { action() = std::move(act); }
  static int count(const std::string& line) {
    return static_cast<int>(std::count(rows().begin(), rows().end(), line));
  }

 private:
  static std::vector<std::string>& rows() {
    static std::vector<std::string> lost;
    return lost;
  }
  static std::function<void()>& action() {
    static std::function<void()> act;
    return act;
  }
  static void record(int top, int bottom) {
    for (int row = top; row <= bottom; ++row) {
      std::string line = test_support::screen_line(row);
      line.erase(0, line.find_first_not_of(' '));
      if (!line.empty()) rows().push_back(line);
    }
    if (action()) action()();
  }
};

class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
  void TearDown() override { test_support::start_fresh_run(); }  // closes what a test left open

  test_support::ScratchDirectory scratch;
};

}  // namespace archive_test
