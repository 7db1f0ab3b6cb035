// What every test of the installer needs: a fresh run (all static state back
// to program start, the process exit turned into an exception), a scratch
// directory mapped as drive C, and a way to run code until the run ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

// Thrown by the exit hook instead of ending the test process.
struct ProcessEnded {
  int status;
};

// Resets the installer state, the console model (no presenter, no keys),
// the archive reader, the decoder, the stream pool, the multiplex handler,
// and the drive map; installs the throwing exit hook.
void start_fresh_run();

// Runs `body` and returns the exit status it ended the process with;
// -1 (and a test failure) when it returned instead.
int run_until_exit(const std::function<void()>& body);

// A temporary directory removed with everything in it at the end.
class ScratchDirectory {
 public:
  ScratchDirectory();
  // The same inside `base` (for example a memory file system).
  explicit ScratchDirectory(const std::filesystem::path& base);
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_file(const std::filesystem::path& path);
std::vector<std::uint8_t> bytes_of(const std::string& text);

// Waits until a file made in `directory` is born later than every file
// there, so that files made next follow them in creation order however
// coarse the host's clock is (a file system without birth times returns
// at once). Fails the test when the clock does not move.
void wait_for_later_births(const std::filesystem::path& directory);
// Whether files in `directory` can carry user extended attributes.
bool has_user_attributes(const std::filesystem::path& directory);

// The 80 characters of a screen row with trailing blanks removed.
std::string screen_line(int row);

}  // namespace test_support
