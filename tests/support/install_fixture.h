// A whole installer run in the test process: drive C is a scratch
// directory, the archive lives in another one, the program file carries no
// archive (named-archive mode) unless a test says otherwise, and keys come
// from a script (ESC for every read past its end).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pellarc/archive_writer.h"
#include "support/test_support.h"

namespace test_support {

// A product with every title field, three entries (stored, compressed, and
// one in a subdirectory), notes lines and a product code.
pellarc::ArchiveSpec sample_product();

class InstallFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  // An interactive run leaves the process in the installed directory.
  void TearDown() override;

  // Writes the archive as `name` in the archive directory; returns its path.
  std::string write_archive(const pellarc::ArchiveSpec& blueprint, const std::string& name = "GAME.PLC");
  std::string write_archive_bytes(const pellarc::Bytes& bytes, const std::string& name = "GAME.PLC");

  // Runs the installer with argument 0 "C:\DOWNLOAD\SETUP.EXE" and the
  // given arguments; returns the exit status.
  int run(const std::vector<std::string>& arguments, const std::string& keys = "");
  // The same with a program file of our own (embedded mode when it
  // carries an archive).
  int run_program(const std::string& program_file, const std::vector<std::string>& arguments,
                  const std::string& keys = "");

  std::filesystem::path installed(const std::string& relative) const { return drive_c.path() / relative; }

  ScratchDirectory archives;
  ScratchDirectory drive_c;
  std::string no_archive_program;  // an ELF image with nothing behind it
  std::filesystem::path working_directory;
};

}  // namespace test_support
