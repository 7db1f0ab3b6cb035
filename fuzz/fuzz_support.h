// What every fuzz target of the installer needs: a fresh run per input (all
// static state back to program start, the process exit turned into an
// exception), a scratch directory of its own for the files an input makes,
// and the check that an input wrote nothing outside the place it was given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <span>
#include <string>

namespace fuzz_support {

// Thrown by the exit hook instead of ending the fuzzing process.
struct ProcessEnded {
  int status;
};

// Closes every stream and resets the installer state, the console (no
// presenter, the given keys), the archive reader, the decoder, the drive
// map and the multiplex handler; installs the throwing exit hook.
void start_fresh_run(const std::string& keys = "");

// Runs `body` until the run ends; the exit status, or -1 when it returned.
int run_until_exit(const std::function<void()>& body);

// One directory per fuzzing process, made at the first call and removed
// when the process ends normally.
const std::filesystem::path& scratch_root();

// Removes everything inside `directory` (links are removed, never followed).
void empty_directory(const std::filesystem::path& directory);

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Every path below `root`, relative and in generic form; symbolic links
// are listed, never followed.
std::set<std::string> tree_of(const std::filesystem::path& root);

// Ends the process with a message when `condition` is false: libFuzzer
// records the input as a crash.
void require(bool condition, const char* what);

// Bounds what one input may write: files grow at most this far (the write
// then fails as on a full disk), so a hostile size cannot fill the disk.
// Call it from the first input: libFuzzer installs its own SIGXFSZ handler
// after LLVMFuzzerInitialize, which would end fuzzing at the first such
// write.
void limit_file_size(std::uint64_t bytes);

class InputReader;

// Volume files from the input: the control byte's bits 0-1 give the number
// of extra volume files, bit 2 names the first one PRODUCT.EXE instead of
// PRODUCT.PLC; one u16 per extra volume gives the length of the file
// before it; the rest of the input is the files' bytes in order. The
// directory is emptied first.
struct VolumeFiles {
  std::filesystem::path first;
  std::set<std::string> names;
  std::uint64_t total_bytes = 0;
};
VolumeFiles write_volume_files(std::uint8_t control, InputReader& input, const std::filesystem::path& directory);

}  // namespace fuzz_support
