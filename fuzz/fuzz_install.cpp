// One whole installation of an arbitrary archive, in the process: drive C
// is a scratch directory, the archive is named on the command line, keys
// are scripted. Every input must end the run with a completed installation,
// the abort screen or an error screen of a known class and position, and
// nothing may be created or changed outside the final destination.
//
// Input: a control byte, then the archive file.
//   bits 0-1  the command line: "/AUTO", "/AUTO C:\", "/AUTO C:\GAMES",
//             or interactive with the keys " C" and then Y or N (bit 2)
//             for every question
//   bit 3     C:\COMET exists holding a file of another product
//   bit 4     C:\COMET exists holding README.TXT (this product)
#include <cstdio>
#include <string>

#include "common/installer_state.h"
#include "driver/run_installer.h"
#include "fuzz_input.h"
#include "fuzz_support.h"
#include "pellarc/archive_writer.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/screen_model.h"
#include "support/error_positions.h"

using namespace pinstall;
namespace fs = std::filesystem;
using fuzz_support::require;

namespace {

// A file longer than this cannot be written (the run then ends as on a
// full disk), so a hostile unpacked size costs little time.
constexpr std::uint64_t FILE_SIZE_LIMIT = 1 << 20;

struct Places {
  fs::path root, drive_c, archive, program, outside;
};

const Places& places() {
  static const Places made = [] {
    Places p;
    p.root = fuzz_support::scratch_root() / "install";
    p.drive_c = p.root / "c";
    p.archive = p.root / "archive" / "GAME.PLC";
    p.program = p.root / "archive" / "SETUP";
    p.outside = p.root / "outside";
    fs::create_directories(p.drive_c);
    fs::create_directories(p.archive.parent_path());
    fs::create_directories(p.outside);
    fuzz_support::write_file(p.program, pellarc::elf_stub(4096));
    const std::uint8_t keep[] = {'k', 'e', 'e', 'p'};
    fuzz_support::write_file(p.outside / "KEEP.TXT", keep);
    return p;
  }();
  return made;
}

bool is_a_known_end(const std::string& line) {
  if (line.find("Installation aborted by user.") != std::string::npos) return true;
  const std::size_t at = line.find("error #");
  int error_class = 0, position = 0;
  return at != std::string::npos &&
         std::sscanf(line.c_str() + at, "error #%d at position %d", &error_class, &position) == 2 &&
         test_support::is_known_error(error_class, position);
}

// Texts from the archive may hold line feeds, which act on the screen as
// on DOS: a long report can scroll its own error line away. Rows are
// therefore also read as they leave the screen.
bool end_seen_in_lost_rows = false;
void read_lost_rows(int top, int bottom) {
  for (int row = top; row <= bottom; ++row)
    if (is_a_known_end(screen_row_text(row))) end_seen_in_lost_rows = true;
}

bool shows_a_known_end() {
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    if (is_a_known_end(screen_row_text(row))) return true;
  return end_seen_in_lost_rows;
}

// What exists outside drive C, which no run may change.
std::set<std::string> outside_drive_c() {
  std::set<std::string> names = fuzz_support::tree_of(places().root);
  std::erase_if(names, [](const std::string& name) { return name == "c" || name.starts_with("c/"); });
  return names;
}

// New paths in drive C lie in the final destination or below it. A
// destination without a backslash ("C:GAME") was relative to the drive's
// root, its current directory until an interactive run's end made the
// destination current.
void check_only_the_destination_grew(const std::set<std::string>& before) {
  set_drive_current_directory('C', "");
  char host[HOST_PATH_SIZE];
  const bool resolved = resolve_path(state.destination_path.data(), host, sizeof host);
  const std::string destination =
      resolved ? fs::relative(fs::path(host), places().drive_c).lexically_normal().generic_string() : "";
  for (const std::string& name : fuzz_support::tree_of(places().drive_c)) {
    if (before.count(name) != 0) continue;
    const bool inside = resolved && (destination == "." || name == destination || name.starts_with(destination + "/"));
    if (!inside) std::fprintf(stderr, "created %s outside the destination %s\n", name.c_str(), destination.c_str());
    require(inside, "a file or directory was made outside the destination");
    require(!fs::is_symlink(places().drive_c / name), "the installation made a symbolic link");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  places();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool limited = (fuzz_support::limit_file_size(FILE_SIZE_LIMIT), true);
  (void)limited;
  static const fs::path working_directory = fs::current_path();
  const Places& p = places();
  fuzz_support::InputReader input(data, size);
  const std::uint8_t control = input.byte();
  fuzz_support::empty_directory(p.drive_c);
  fuzz_support::write_file(p.archive, input.rest());
  const std::uint8_t one_byte[] = {'x'};
  if ((control & 8) != 0) {
    fs::create_directories(p.drive_c / "COMET");
    fuzz_support::write_file(p.drive_c / "COMET" / "OTHER.DOC", one_byte);
  }
  if ((control & 16) != 0) {
    fs::create_directories(p.drive_c / "COMET");
    fuzz_support::write_file(p.drive_c / "COMET" / "README.TXT", one_byte);
  }
  const std::set<std::string> drive_before = fuzz_support::tree_of(p.drive_c);
  const std::set<std::string> outside_before = outside_drive_c();

  std::vector<std::string> arguments{"C:\\DOWNLOAD\\SETUP.EXE", p.archive.string()};
  std::string keys;
  switch (control & 3) {
    case 0: arguments.push_back("/AUTO"); break;
    case 1: arguments.insert(arguments.end(), {"/AUTO", "C:\\"}); break;
    case 2: arguments.insert(arguments.end(), {"/AUTO", "C:\\GAMES"}); break;
    default: keys = std::string(" C") + std::string(12, (control & 4) != 0 ? 'N' : 'Y'); break;
  }
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  argv.push_back(nullptr);

  fuzz_support::start_fresh_run(keys);
  require(map_drive('C', p.drive_c.c_str()), "cannot map drive C");
  end_seen_in_lost_rows = false;
  set_rows_lost_hook(read_lost_rows);
  const int status = fuzz_support::run_until_exit([&] {
    run_installer(static_cast<int>(argv.size() - 1), argv.data(), p.program.c_str());
  });
  require(status == 0 || status == 1, "an exit status other than 0 or 1");
  require(status == 1 || shows_a_known_end(), "an early end without its screen");
  check_only_the_destination_grew(drive_before);
  set_rows_lost_hook(nullptr);
  fuzz_support::start_fresh_run();  // closes what the run left open
  require(outside_drive_c() == outside_before, "something outside drive C changed");
  std::error_code error;
  require(fs::file_size(p.outside / "KEEP.TXT", error) == 4, "a file outside drive C changed");
  std::error_code ignored;
  fs::current_path(working_directory, ignored);  // an interactive run ends in the destination
  return 0;
}
