// Whole installations of damaged or hostile archives, and the proof that
// none of them writes outside its destination: one scratch root holds drive
// C ("c"), the archive and the program file ("archive"), and a directory
// that no run may touch ("outside"). After a run every new path in drive C
// must be the final destination or lie below it, and nothing outside drive
// C may have changed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "pellarc/archive_writer.h"
#include "support/test_support.h"

namespace robustness {

namespace fs = std::filesystem;
using pellarc::Bytes;

// How a run ended, read from its exit status and its last screen.
struct Outcome {
  enum Kind { completed, aborted, fatal_error, unknown } kind = unknown;
  int error_class = 0;
  int position = 0;
  std::vector<std::string> screen;  // the 25 rows at the end, trailing blanks removed
  std::string text() const;
  std::string screen_text() const;
  bool is_error(int c, int p) const { return kind == fatal_error && error_class == c && position == p; }
};

// Every file below `root` (relative, generic form) with its size and a
// hash of its bytes; a directory maps to "<dir>", a symbolic link to "<link>",
// any other node (FIFO, socket, device) to "<node>".
std::map<std::string, std::string> contents_of(const fs::path& root);

// Where the fixture makes its scratch root: a memory file system when the
// host has one (thousands of installations in a row), else the usual place.
std::filesystem::path memory_scratch_base();

// Every file the installer writes is bounded to this size while a test of
// this fixture runs: a write past it fails as on a full disk (error (2, 3)),
// so a damaged size cannot make a run write gigabytes.
inline constexpr std::uint64_t FILE_SIZE_LIMIT = 1 << 20;

class RobustnessFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes the archive file (or a later volume beside it).
  void write_archive(const Bytes& bytes, const std::string& name = "GAME.PLC");
  std::string archive_path(const std::string& name = "GAME.PLC") const { return (archive_directory() / name).string(); }

  // Removes everything in drive C, after closing what the last run left open.
  void empty_drive_c();
  // A fresh run (state reset, drive C mapped, then `prepare` for hooks of
  // the test) of the installer on arguments after argument 0; reads how it
  // ended. Checks that nothing outside drive C changed and that drive C grew
  // only in the final destination. The state stays for inspection.
  Outcome run(const std::vector<std::string>& arguments, const std::string& keys = "",
              const std::function<void()>& prepare = nullptr);

  // The data files installed below the destination (the marker file left
  // out): relative path to fingerprint.
  std::map<std::string, std::string> installed_files() const;
  // The final destination of the last run as a host path, when it resolves.
  std::optional<fs::path> destination_on_host() const;

  fs::path drive_c() const { return root.path() / "c"; }
  fs::path archive_directory() const { return root.path() / "archive"; }
  fs::path outside() const { return root.path() / "outside"; }

  test_support::ScratchDirectory root{memory_scratch_base()};
  fs::path working_directory;
  std::string program_file;
  // Set by a test that changes the archive's files while a run goes on:
  // the check that nothing outside drive C changed then leaves them out.
  bool archive_changes_during_run = false;
};

}  // namespace robustness
