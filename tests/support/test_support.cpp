/*
 * Implements the harness every installer test shares. start_fresh_run resets installer state and
 * replaces process exit with a ProcessEnded throw, which run_until_exit catches to hand back the
 * status. ScratchDirectory gives a test a private temporary tree and removes it even when files in
 * it are read-only. The file helpers and screen_line move bytes and screen text in and out.
 * birth_of backs wait_for_later_births, which probes until the file system's creation clock passes
 * every existing file.
 */
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <fstream>
#include <iterator>

#include "driver/fresh_run.h"
#include "platform/console.h"
#include "platform/disk_files.h"

namespace test_support {

namespace {
// Throwing means no installer code after the exit call runs; the stack unwinds to the handler in
// run_until_exit.
[[noreturn]] void throw_process_ended(int status) { throw ProcessEnded{status}; }
}  // namespace

void start_fresh_run() {
  pinstall::reset_for_fresh_run();
  pinstall::set_exit_hook(throw_process_ended);
}

int run_until_exit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessEnded& ended) {
    return ended.status;
  }
  // Reached only when the body returned without the hook firing; ADD_FAILURE records this and lets
  // the test go on.
  ADD_FAILURE() << "the run returned instead of ending the process";
  return -1;
}

ScratchDirectory::ScratchDirectory() : ScratchDirectory(std::filesystem::temp_directory_path()) {}

ScratchDirectory::ScratchDirectory(const std::filesystem::path& base) {
  // mkdtemp replaces the trailing XXXXXX in place, so afterwards pattern holds the new directory's
  // name.
  std::string pattern = (base / "pinstall-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) std::abort();
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Tests make files read-only on purpose; give the owner rights back first.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Symlinks are skipped because permissions follows them and would change their targets outside
    // the tree.
    if (!it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  // Errors are ignored throughout so that the destructor never throws.
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  // trunc keeps the old tail of a longer file from surviving a shorter write.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // istreambuf_iterator reads raw bytes without skipping whitespace; a file that cannot be opened
  // gives an empty vector.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

std::string screen_line(int row) {
  std::string text = pinstall::screen_row_text(row);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

namespace {

// The birth time of a file in nanoseconds, when the file system keeps one.
std::optional<std::int64_t> birth_of(const std::filesystem::path& path) {
  struct statx info;
  // AT_SYMLINK_NOFOLLOW asks about a link itself. A file system that leaves STATX_BTIME out of
  // stx_mask yields nullopt.
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_BTIME) == 0)
    return std::nullopt;
  // For example, 2 s and 5 ns give 2000000005.
  return info.stx_btime.tv_sec * 1000000000 + info.stx_btime.tv_nsec;
}

}  // namespace

bool has_user_attributes(const std::filesystem::path& directory) {
  const std::filesystem::path probe = directory / ".attribute-probe";
  write_file(probe, {});
  // Any setxattr failure counts as no support; the probe is removed either way.
  const bool kept = setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  std::filesystem::remove(probe);
  return kept;
}

void wait_for_later_births(const std::filesystem::path& directory) {
  std::int64_t latest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::optional<std::int64_t> birth = birth_of(entry.path());
    // One file without a birth time means the file system keeps none, so there is nothing to wait
    // for.
    if (!birth) return;
    latest = std::max(latest, *birth);
  }
  const std::filesystem::path probe = directory / ".birth-probe";
  // A clock tick is a few milliseconds; a million probes take far longer.
  for (int attempt = 0; attempt < 1000000; ++attempt) {
    write_file(probe, {});
    const std::optional<std::int64_t> birth = birth_of(probe);
    std::filesystem::remove(probe);
    if (!birth || *birth > latest) return;
  }
  ADD_FAILURE() << "the birth time of new files in " << directory << " does not move";
}

}  // namespace test_support
