#include "e2e_fixture.h"

#include <fstream>

#include "child_process.h"
#include "tmux_session.h"

namespace e2e {

std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

EndToEndTest::EndToEndTest() {
  std::filesystem::create_directory(drive_c());
  std::filesystem::create_symlink(pinstall_binary(), scratch / "pinstall");
}

std::string EndToEndTest::write_archive(const pellarc::ArchiveSpec& blueprint, const std::string& name) {
  return write_file(name, pellarc::build_archive(blueprint));
}

std::string EndToEndTest::write_file(const std::string& name, const pellarc::Bytes& bytes) {
  const std::filesystem::path path = scratch / name;
  pellarc::write_bytes(path, bytes);
  return path.string();
}

std::string EndToEndTest::pinstall_command(const std::string& arguments, bool record_pid) const {
  // The little shell writes its own number, then becomes the installer.
  const std::string launcher =
      record_pid ? "sh -c 'echo $$ > pid.part && mv pid.part pid && exec \"$0\" \"$@\"' " : "";
  const std::string command = launcher + "./pinstall --drive " + shell_quoted("C=" + drive_c().string()) + " " +
                              arguments + "; echo $? > status";
  // A test that signals the installer has bash write the status: an
  // interactive sh drops the rest of the line when its job dies of SIGINT,
  // bash does so only when it got the SIGINT itself.
  return record_pid ? "bash -c " + shell_quoted(command) : command;
}

std::optional<int> EndToEndTest::written_status() const {
  std::ifstream file(scratch / "status");
  std::string line;
  if (!std::getline(file, line) || file.eof()) return std::nullopt;  // not there, or not finished
  return std::stoi(line);
}

int EndToEndTest::wait_for_pid() const {
  const std::filesystem::path path = scratch / "pid";
  if (!wait_until([&] { return std::filesystem::exists(path); })) return 0;
  std::ifstream file(path);
  int pid = 0;
  file >> pid;
  return pid;
}

std::optional<int> EndToEndTest::wait_for_status() const {
  wait_until([&] { return written_status().has_value(); });
  return written_status();
}

void EndToEndTest::expect_file(const std::filesystem::path& path, const pellarc::Bytes& expected) {
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path;
  EXPECT_TRUE(test_support::read_file(path) == expected) << path << " differs from the archive's entry";
}

}  // namespace e2e
