// The archive tool's reading verbs on arbitrary volume files: test, list,
// info (plain and JSON) and extract into a scratch directory. Each must
// end with status 0 or 1 or its own error, never crash, and extract must
// make nothing outside its directory (and no symbolic link in it).
//
// Input: the volume files as the reader target takes them (control byte
// bits 0-2); bits 3-4 of the control byte pick the verb, bit 5 asks for
// JSON or, for extract, lower-case names.
#include <fcntl.h>
#include <unistd.h>

#include <exception>
#include <string>

#include "fuzz_input.h"
#include "fuzz_support.h"
#include "pellarc/tool_error.h"
#include "pellarc/verbs.h"

namespace fs = std::filesystem;
using fuzz_support::require;

namespace {

// A file longer than this cannot be written, so a hostile size costs little.
constexpr std::uint64_t FILE_SIZE_LIMIT = 1 << 20;

// The verbs write reports for people on standard output and error; a fuzzer
// has no use for them. Sanitizer reports go to their log files (run.sh).
class Silenced {
 public:
  Silenced() : out_(::dup(STDOUT_FILENO)), err_(::dup(STDERR_FILENO)) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::close(null);
  }
  ~Silenced() {
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(out_, STDOUT_FILENO);
    ::dup2(err_, STDERR_FILENO);
    ::close(out_);
    ::close(err_);
  }
  Silenced(const Silenced&) = delete;
  Silenced& operator=(const Silenced&) = delete;

 private:
  int out_, err_;
};

int run_verb(int verb, bool option, const std::string& archive, const fs::path& out) {
  Silenced silenced;
  try {
    switch (verb) {
      case 0: {
        pellarc::TestOptions options;
        options.archives = {archive};
        options.json = option;
        return pellarc::run_test(options);
      }
      case 1: return pellarc::run_list({.archive = archive, .json = option});
      case 2: return pellarc::run_info({.archive = archive, .json = option});
      default: {
        pellarc::ExtractOptions options;
        options.archive = archive;
        options.directory = out.string();
        options.lowercase = option;
        options.overwrite = true;
        return pellarc::run_extract(options);
      }
    }
  } catch (const pellarc::ToolError&) {
    return pellarc::EXIT_FAILURE_STATUS;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (fuzz_support::limit_file_size(FILE_SIZE_LIMIT), true);
  (void)limited;
  fuzz_support::InputReader input(data, size);
  const std::uint8_t control = input.byte();
  const fs::path root = fuzz_support::scratch_root() / "pellarc";
  const fs::path out = root / "out";
  const fuzz_support::VolumeFiles files = fuzz_support::write_volume_files(control, input, root / "archive");
  fs::create_directories(out);
  fuzz_support::empty_directory(out);

  const int status = run_verb((control >> 3) & 3, (control & 32) != 0, files.first.string(), out);
  require(status == pellarc::EXIT_SUCCESS_STATUS || status == pellarc::EXIT_FAILURE_STATUS,
          "a verb ended with a status other than 0 or 1");
  require(fuzz_support::tree_of(root / "archive") == files.names, "a verb changed the volume files");
  std::set<std::string> top = fuzz_support::tree_of(root);
  std::erase_if(top, [](const std::string& name) { return name.starts_with("archive") || name.starts_with("out"); });
  require(top.empty(), "extract made something outside its directory");
  for (const std::string& name : fuzz_support::tree_of(out))
    require(!fs::is_symlink(out / name), "extract made a symbolic link");
  return 0;
}
