/*
 * Runs whole installations inside one scratch root and checks their effects on the host. SetUp
 * caps the size of any file the process writes, makes the drive, archive and outside directories,
 * and puts a program file beside the archive; TearDown undoes the cap and the working directory.
 * run snapshots the tree outside drive C and the names in drive C, calls the installer until it
 * exits, and reads the ending from the exit status and the screen. It then requires every new name
 * in drive C to lie at or below the resolved destination, with no new link, and the outside tree
 * to be unchanged.
 */
#include "robustness_fixture.h"

#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "common/installer_state.h"
#include "driver/run_installer.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "support/error_positions.h"

namespace robustness {

namespace {

std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file's size and a hash of its bytes: enough to tell files apart, and
// short enough to show when two trees differ.
std::string fingerprint(const std::string& bytes) {
  // Each byte is XORed into the hash and the result multiplied by the second constant, wrapping
  // modulo 2^64, so the order of bytes matters as well as their values.
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return std::to_string(bytes.size()) + " bytes #" + std::to_string(hash);
}

Outcome outcome_of(int status) {
  Outcome outcome;
  // Exit statuses 1, 30 and 31 count as completed without looking at the screen; any other
  // non-zero status stays unknown, which run then reports as a failure.
  if (status == 1 || status == 30 || status == 31) outcome.kind = Outcome::completed;
  for (int row = 1; row <= pinstall::SCREEN_ROWS; ++row) outcome.screen.push_back(test_support::screen_line(row));
  // The screen is captured for every status so a failing expectation can show it, but only status
  // 0 is read for an abort or an error.
  if (status != 0) return outcome;
  for (const std::string& line : outcome.screen) {
    if (line.find("Installation aborted by user.") != std::string::npos) outcome.kind = Outcome::aborted;
    const std::size_t at = line.find("error #");
    // Every screen line is checked and a later match overrides an earlier one; a line reading
    // "error #4 at position 1" gives error (4, 1), while "error #" without a parsable position
    // leaves the kind as it was.
    if (at != std::string::npos &&
        std::sscanf(line.c_str() + at, "error #%d at position %d", &outcome.error_class, &outcome.position) == 2)
      outcome.kind = Outcome::fatal_error;
  }
  return outcome;
}

rlimit saved_file_size_limit{};
void (*saved_file_size_handler)(int) = SIG_DFL;

bool is_at_or_below(const std::string& name, const std::string& directory) {
  // The appended "/" keeps a sibling such as "COMETX" from counting as below "COMET"; "." stands
  // for the whole tree, which happens when the destination is the drive's root.
  return directory == "." || name == directory || name.starts_with(directory + "/");
}

}  // namespace

std::string Outcome::text() const {
  switch (kind) {
    case completed: return "completed";
    case aborted: return "aborted";
    case fatal_error: return "error (" + std::to_string(error_class) + ", " + std::to_string(position) + ")";
    case unknown: break;
  }
  return "no known end";
}

std::string Outcome::screen_text() const {
  std::string text;
  for (const std::string& line : screen) text += line + "\n";
  return text;
}

std::map<std::string, std::string> contents_of(const fs::path& root) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  // An error while walking ends the walk silently, so a missing root yields an empty map rather
  // than an exception.
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    const std::string name = it->path().lexically_relative(root).generic_string();
    // The link test comes first because is_directory follows links; a link is recorded but not
    // descended into, since the iterator does not follow directory links by default.
    if (it->is_symlink()) {
      contents[name] = "<link>";
    } else if (it->is_directory()) {
      contents[name] = "<dir>";
    } else if (!it->is_regular_file()) {
      contents[name] = "<node>";  // a FIFO or device is described, never opened
    } else {
      contents[name] = fingerprint(read_all(it->path()));
    }
  }
  return contents;
}

fs::path memory_scratch_base() {
  std::error_code error;
  return fs::is_directory("/dev/shm", error) ? fs::path("/dev/shm") : fs::temp_directory_path();
}

void RobustnessFixture::SetUp() {
  // A write past the limit fails with EFBIG instead of raising SIGXFSZ.
  saved_file_size_handler = std::signal(SIGXFSZ, SIG_IGN);
  getrlimit(RLIMIT_FSIZE, &saved_file_size_limit);
  rlimit limit = saved_file_size_limit;
  // The soft limit may not exceed the hard one, so a host hard limit of 512 KiB stays 512 KiB and
  // only a larger or unlimited hard limit is lowered to FILE_SIZE_LIMIT.
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY || limit.rlim_max > FILE_SIZE_LIMIT ? FILE_SIZE_LIMIT : limit.rlim_max;
  setrlimit(RLIMIT_FSIZE, &limit);
  working_directory = fs::current_path();
  fs::create_directories(drive_c());
  fs::create_directories(archive_directory());
  fs::create_directories(outside());
  // Gives the outside directory a file whose fingerprint must survive every run.
  test_support::write_file(outside() / "KEEP.TXT", test_support::bytes_of("keep me"));
  program_file = (archive_directory() / "SETUP").string();
  pellarc::write_bytes(program_file, pellarc::elf_stub(4096));
}

void RobustnessFixture::TearDown() {
  test_support::start_fresh_run();  // closes what the last run left open
  // A run may change the current directory; restoring it here and at the end of run keeps relative
  // paths of later tests anchored.
  fs::current_path(working_directory);
  setrlimit(RLIMIT_FSIZE, &saved_file_size_limit);
  std::signal(SIGXFSZ, saved_file_size_handler);
}

void RobustnessFixture::write_archive(const Bytes& bytes, const std::string& name) {
  pellarc::write_bytes(archive_directory() / name, bytes);
}

void RobustnessFixture::empty_drive_c() {
  test_support::start_fresh_run();  // closes what the last run left open
  std::error_code ignored;
  // Only the children go, so drive C itself stays for the drive map; remove_all on a link removes
  // the link, not what it points to.
  for (const fs::directory_entry& item : fs::directory_iterator(drive_c(), ignored)) fs::remove_all(item.path(), ignored);
}

Outcome RobustnessFixture::run(const std::vector<std::string>& arguments, const std::string& keys,
                               const std::function<void()>& prepare) {
  test_support::start_fresh_run();
  EXPECT_TRUE(pinstall::map_drive('C', drive_c().c_str()));
  // Hooks run before both snapshots, so what they make counts as already there.
  if (prepare) prepare();
  std::map<std::string, std::string> outside_before = contents_of(root.path());
  const auto not_watched = [this](const auto& item) {
    // Drive C is left out because its growth is checked against the destination below; the archive
    // directory is left out only when the test says it changes during the run.
    return is_at_or_below(item.first, "c") || (archive_changes_during_run && is_at_or_below(item.first, "archive"));
  };
  std::erase_if(outside_before, not_watched);
  std::set<std::string> drive_before;
  for (const auto& item : contents_of(drive_c())) drive_before.insert(item.first);

  std::vector<const char*> argv{"C:\\DOWNLOAD\\SETUP.EXE"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  // argv is null-terminated for the installer, and the count passed to it excludes that null.
  argv.push_back(nullptr);
  pinstall::set_scripted_keys(keys);
  const int status = test_support::run_until_exit([&] {
    pinstall::run_installer(static_cast<int>(argv.size() - 1), argv.data(), program_file.c_str());
  });
  const Outcome outcome = outcome_of(status);
  EXPECT_NE(outcome.kind, Outcome::unknown) << "exit status " << status << "\n" << outcome.screen_text();
  if (outcome.kind == Outcome::fatal_error) {
    EXPECT_TRUE(test_support::is_known_error(outcome.error_class, outcome.position)) << outcome.text();
  }

  // Drive C grew only in the final destination.
  // Where the destination really is: it may be a link the user made.
  std::optional<fs::path> destination = destination_on_host();
  std::error_code error;
  // Canonicalising resolves a destination that is a link, so files made through it are compared at
  // their real place; a destination that resolves outside drive C gives a relative path starting
  // with "..", which no new name matches.
  if (destination && fs::exists(*destination, error)) destination = fs::canonical(*destination, error);
  const std::string relative_destination =
      destination ? destination->lexically_relative(fs::canonical(drive_c())).generic_string() : "";
  for (const auto& item : contents_of(drive_c())) {
    if (drive_before.count(item.first) != 0) continue;
    EXPECT_TRUE(destination && is_at_or_below(item.first, relative_destination))
        << item.first << " made outside the destination " << relative_destination;
    EXPECT_NE(item.second, "<link>") << item.first;
  }
  std::map<std::string, std::string> outside_after = contents_of(root.path());
  std::erase_if(outside_after, not_watched);
  EXPECT_EQ(outside_after, outside_before) << "something outside drive C changed";
  fs::current_path(working_directory);
  return outcome;
}

// A destination without a backslash ("C:GAME") was relative to the drive's
// root, its current directory until an interactive run's end made the
// destination current.
std::optional<fs::path> RobustnessFixture::destination_on_host() const {
  // Clearing drive C's current directory makes a destination without a backslash resolve against
  // the drive's root.
  pinstall::set_drive_current_directory('C', "");
  char host[pinstall::HOST_PATH_SIZE];
  if (!pinstall::resolve_path(pinstall::state.destination_path.data(), host, sizeof host)) return std::nullopt;
  return fs::path(host);
}

std::map<std::string, std::string> RobustnessFixture::installed_files() const {
  std::map<std::string, std::string> files;
  const std::optional<fs::path> destination = destination_on_host();
  if (!destination) return files;
  for (auto& [name, bytes] : contents_of(*destination))
    if (name != "RERUZI.SHL" && bytes != "<dir>") files[name] = bytes;
  return files;
}

}  // namespace robustness
