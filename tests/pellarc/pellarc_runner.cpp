/*
 * Starts the built pellarc or pinstall binary as a child process and reads back what it printed.
 * Standard input comes from /dev/null, and standard output and error go to files in a scratch
 * directory, which are then read into a RunResult. The other helpers build what tests need: files
 * written together with their parent directories, repeating or seeded pseudo-random text, calendar
 * times turned into host times, modification times set and read, and a sorted list of the files
 * under a directory.
 */
#include "pellarc_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>

#include "support/test_support.h"

extern char** environ;

namespace pellarc_test {

namespace fs = std::filesystem;

// The scratch directory holding the capture files lives until the function returns, so it outlasts
// both reads at the end.
RunResult run_program(const std::string& program, const std::vector<std::string>& arguments) {
  test_support::ScratchDirectory capture;
  const std::string out_path = (capture / "out").string();
  const std::string err_path = (capture / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The file actions run in the child, in order, opening each path onto the numbered descriptor.
  // The capture files are created or truncated, with mode 0600.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // argv points into the strings held in words, so words must not change until posix_spawn has
  // returned. data() gives the writable char* that the POSIX signature asks for.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  // A session of its own: no controlling terminal, so the installer never
  // paints over the terminal the tests run in.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  RunResult result;
  pid_t child = 0;
  // If the spawn fails, status stays -1 and the capture files are never opened, so read_text finds
  // no file and gives empty strings. A child killed by a signal is reported the way shells do, as
  // 128 plus the signal number.
  if (posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

RunResult run_pellarc(const std::vector<std::string>& arguments) {
  return run_program(PELLARC_BINARY, arguments);
}

RunResult install_unattended(const fs::path& archive, const fs::path& drive_c) {
  return run_program(PINSTALL_BINARY, {"--drive", "C=" + drive_c.string(), archive.string(), "/AUTO"});
}

void put_file(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Truncates any existing file. The temporary ofstream is flushed and closed at the end of the
  // statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Text with repeats, so that it compresses.
std::string pattern_text(std::size_t size, unsigned seed) {
  std::string text;
  for (unsigned line = seed; text.size() < size; ++line)
    text += "line " + std::to_string(line % 97) + " of the sample text\r\n";
  text.resize(size);
  return text;
}

std::string random_text(std::size_t size, unsigned seed) {
  // The same seed always gives the same bytes, because the standard fixes mt19937's sequence. Each
  // 32-bit output keeps only its low 8 bits once converted to char.
  std::mt19937 generator(seed);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(generator());
  return text;
}

namespace {
std::tm calendar(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;  // whatever the local rules say for that day
  return fields;
}
}  // namespace

std::time_t local_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields = calendar(year, month, day, hour, minute, second);
  // mktime reads the fields as local time, normalising values that are out of range.
  return std::mktime(&fields);
}

std::time_t utc_time(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields = calendar(year, month, day, hour, minute, second);
  // timegm reads the same fields as UTC. It is a platform function, not standard C++.
  return timegm(&fields);
}

void set_mtime(const fs::path& path, std::time_t time) {
  // Sets both the access time and the modification time to time, with zero nanoseconds.
  const struct timespec times[2] = {{time, 0}, {time, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::time_t mtime_of(const fs::path& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return status.st_mtime;
}

std::vector<std::string> files_below(const fs::path& root) {
  std::vector<std::string> files;
  // Keeps only regular files, as paths relative to root. They are sorted so that comparisons do
  // not depend on the order in which the directory is read.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace pellarc_test
