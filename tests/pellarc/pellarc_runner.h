// Runs the built pellarc and pinstall binaries as the user would, and
// builds the input trees they work on.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace pellarc_test {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// Standard input is /dev/null; standard output and error are captured.
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments);
RunResult run_pellarc(const std::vector<std::string>& arguments);
// pinstall --drive C=DRIVE_C ARCHIVE /AUTO: status 1 when it installed.
RunResult install_unattended(const std::filesystem::path& archive, const std::filesystem::path& drive_c);

// A file of `text`, or of the bytes of a pattern.
void put_file(const std::filesystem::path& path, const std::string& text);
std::string read_text(const std::filesystem::path& path);
std::string pattern_text(std::size_t size, unsigned seed);
std::string random_text(std::size_t size, unsigned seed);

// The host time of a local (or UTC) calendar time, and a file's mtime.
std::time_t local_time(int year, int month, int day, int hour, int minute, int second);
std::time_t utc_time(int year, int month, int day, int hour, int minute, int second);
void set_mtime(const std::filesystem::path& path, std::time_t time);
std::time_t mtime_of(const std::filesystem::path& path);

// Every regular file below `root`, by its path relative to it.
std::vector<std::string> files_below(const std::filesystem::path& root);

}  // namespace pellarc_test
