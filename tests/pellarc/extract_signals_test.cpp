// pellarc extract ended by a signal in the middle of an entry: the files it
// finished stay whole, and nothing of the entry it was writing stays, under
// its name or a hidden one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t ENTRY_COUNT = 16;
constexpr std::size_t ENTRY_SIZE = 4 << 20;
constexpr int ATTEMPTS = 5;

pid_t start_extract(const fs::path& archive, const fs::path& target) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execl(PELLARC_BINARY, "pellarc", "extract", "-d", target.c_str(), archive.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

// Whether the process has a file open in `directory`: the file it writes.
bool writes_in(pid_t process, const fs::path& directory) {
  std::error_code error;
  for (const auto& item : fs::directory_iterator("/proc/" + std::to_string(process) + "/fd", error)) {
    const fs::path target = fs::read_symlink(item.path(), error);
    if (!error && target.parent_path() == directory) return true;
  }
  return false;
}

TEST(ExtractSignals, AnEntryCutOffBySignalLeavesNothing) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint;
  for (std::size_t number = 0; number < ENTRY_COUNT; ++number) {
    pellarc::EntrySpec entry;
    entry.name = "FILE" + std::to_string(number) + ".DAT";
    entry.data = pellarc::Bytes(ENTRY_SIZE, static_cast<std::uint8_t>(number));
    blueprint.entries.push_back(entry);
  }
  const fs::path archive = work / "BIG.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(blueprint));

  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    const fs::path target = work / ("target-" + std::to_string(signal_number));
    bool signalled = false;
    // The signal must arrive while an entry is written; a run that ends
    // first is tried again.
    for (int attempt = 0; attempt < ATTEMPTS && !signalled; ++attempt) {
      fs::remove_all(target);
      fs::create_directory(target);
      const pid_t child = start_extract(archive, target);
      ASSERT_GT(child, 0);
      while (!writes_in(child, fs::canonical(target)) && waitpid(child, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      kill(child, signal_number);
      int status = 0;
      waitpid(child, &status, 0);
      signalled = WIFSIGNALED(status) && WTERMSIG(status) == signal_number;
    }
    ASSERT_TRUE(signalled) << "every run ended before the signal reached it";
    for (const auto& item : fs::directory_iterator(target)) {
      EXPECT_NE(item.path().filename().string()[0], '.') << item.path();
      EXPECT_EQ(fs::file_size(item.path()), ENTRY_SIZE) << item.path();
    }
  }
}

}  // namespace
