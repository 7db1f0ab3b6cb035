// Runs a program as a child of the test the way a batch script would: in a
// session of its own, so it has no controlling terminal and cannot open
// /dev/tty, with standard input from given bytes (or /dev/null) and its
// standard output and error collected. A child that outlives its deadline
// is killed, so a prompt that waits for ever fails the test instead of
// hanging it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

struct ChildSetup {
  std::optional<std::string> input;  // the bytes of standard input; none: /dev/null
  std::filesystem::path directory;   // working directory; empty: the test's own
  std::chrono::seconds deadline{30};
};

struct ChildRun {
  int status = -1;  // the exit status; 128 + the signal's number when one ended it
  bool timed_out = false;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs `program` (sought on the PATH when it holds no slash) with the
// argument list `arguments`, argument 0 included as a user would type it.
ChildRun run_child(const std::string& program, const std::vector<std::string>& arguments,
                   const ChildSetup& setup = {});

// The installer and the tools the tests drive, as built.
std::string pinstall_binary();

}  // namespace e2e
