// What the end-to-end tests share: a scratch directory holding the
// archives, drive C (its subdirectory "C"), the files a shell command
// leaves behind and "pinstall", a link to the built installer (so the
// rerun command a run shows is the short "./pinstall ..."), and the shell
// command lines that run it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pellarc/archive_writer.h"
#include "support/test_support.h"

namespace e2e {

// Quoted for the shell.
std::string shell_quoted(const std::string& text);

class EndToEndTest : public ::testing::Test {
 protected:
  EndToEndTest();

  std::filesystem::path drive_c() const { return scratch.path() / "C"; }
  std::string write_archive(const pellarc::ArchiveSpec& blueprint, const std::string& name = "GAME.PLC");
  std::string write_file(const std::string& name, const pellarc::Bytes& bytes);

  // A shell command line, for a shell in the scratch directory, that runs
  // ./pinstall with drive C mapped and the given arguments (quoted as
  // needed), then writes its exit status into the file "status". With
  // `record_pid` the installer's process id is written to the file "pid"
  // first.
  std::string pinstall_command(const std::string& arguments, bool record_pid = false) const;
  // The process id in the file "pid", once it is there; 0 at the deadline.
  int wait_for_pid() const;
  // The exit status the command line wrote, once it is there.
  std::optional<int> written_status() const;
  // Waits for the exit status; none at the deadline.
  std::optional<int> wait_for_status() const;

  // The file exists and holds exactly `expected`.
  static void expect_file(const std::filesystem::path& path, const pellarc::Bytes& expected);

  test_support::ScratchDirectory scratch;
};

}  // namespace e2e
