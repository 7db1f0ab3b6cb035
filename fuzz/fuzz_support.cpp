/*
 * Shared helpers for the fuzz targets. A scratch directory is made once per process under the
 * system temp directory and removed at exit. `start_fresh_run` resets the installer and points its
 * exit at an exception, which `run_until_exit` turns back into a status. `tree_of` lists relative
 * paths so a target can compare a directory before and after a run. `write_volume_files` cuts the
 * input into numbered volume files.
 */
#include "fuzz_support.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "driver/fresh_run.h"
#include "fuzz_input.h"
#include "platform/console.h"
#include "platform/disk_files.h"

namespace fuzz_support {

namespace fs = std::filesystem;

namespace {

// The installer's exit hook throws instead of ending the process, so one process can run many
// inputs.
[[noreturn]] void throw_process_ended(int status) { throw ProcessEnded{status}; }

fs::path made_root;

void remove_scratch_root() {
  std::error_code ignored;
  if (!made_root.empty()) fs::remove_all(made_root, ignored);
}

}  // namespace

void start_fresh_run(const std::string& keys) {
  pinstall::reset_for_fresh_run();
  pinstall::set_exit_hook(throw_process_ended);
  pinstall::set_scripted_keys(keys);
}

int run_until_exit(const std::function<void()>& body) {
  try {
    body();
  } catch (const ProcessEnded& ended) {
    return ended.status;
  }
  // -1 means the body returned without calling the exit hook.
  return -1;
}

const fs::path& scratch_root() {
  // Made on the first call only; later calls return the same path.
  if (made_root.empty()) {
    std::string pattern = (fs::temp_directory_path() / "pinstall-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    made_root = pattern;
    std::atexit(remove_scratch_root);
  }
  return made_root;
}

void empty_directory(const fs::path& directory) {
  std::error_code ignored;
  // Errors are ignored, so a missing directory is simply left alone.
  for (const fs::directory_entry& item : fs::directory_iterator(directory, ignored))
    fs::remove_all(item.path(), ignored);
}

void write_file(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  require(out.good(), "cannot write a scratch file");
}

std::set<std::string> tree_of(const fs::path& root) {
  std::set<std::string> names;
  std::error_code error;
  // An error stops the listing with the names found so far, and a missing root gives an empty set.
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    names.insert(fs::relative(it->path(), root).generic_string());
  return names;
}

void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

void limit_file_size(std::uint64_t bytes) {
  // A write past the limit fails with EFBIG instead of raising SIGXFSZ.
  std::signal(SIGXFSZ, SIG_IGN);
  // The soft and hard limits are both set to `bytes`.
  const struct rlimit limit{bytes, bytes};
  require(setrlimit(RLIMIT_FSIZE, &limit) == 0, "cannot limit the file size");
}

VolumeFiles write_volume_files(std::uint8_t control, InputReader& input, const fs::path& directory) {
  // Bits 0-1 give 0 to 3 extra volumes, and each has a u16 length read before the payload.
  const int extra_volumes = control & 3;
  std::vector<std::size_t> lengths;
  for (int i = 0; i < extra_volumes; ++i) lengths.push_back(input.u16());
  fs::create_directories(directory);
  empty_directory(directory);

  VolumeFiles files;
  files.first = directory / ((control & 4) != 0 ? "PRODUCT.EXE" : "PRODUCT.PLC");
  std::span<const std::uint8_t> rest = input.rest();
  files.total_bytes = rest.size();
  for (int volume = 1; volume <= extra_volumes + 1; ++volume) {
    std::span<const std::uint8_t> bytes = rest;
    // The modulo keeps a cut within what is left: with 10 bytes left and a length of 25, 25 % 11 =
    // 3 bytes. The last volume takes all the rest.
    if (volume <= extra_volumes) bytes = rest.first(lengths[volume - 1] % (rest.size() + 1));
    rest = rest.subspan(bytes.size());
    std::string name = files.first.filename().string();
    // Volume 2 of PRODUCT.PLC becomes PRODUCT.002.
    if (volume > 1) name.replace(name.size() - 3, 3, "00" + std::to_string(volume));
    write_file(directory / name, bytes);
    files.names.insert(name);
  }
  return files;
}

}  // namespace fuzz_support
