/*
 * Starts a program in a session of its own, with pipes for its standard output and error and
 * either a pipe or /dev/null for its input. Any given input is written all at once and then
 * closed, so the child sees end of file after it. Both output pipes are then polled together until
 * each reaches end of file or the deadline passes, and on a timeout the child is killed. Finally
 * the child is reaped and its wait status decoded. Every pipe end is made close-on-exec, so the
 * child keeps only the three it duplicates onto its standard streams.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace e2e {

namespace {

constexpr int POLL_INTERVAL_MS = 50;

struct Pipe {
  int read_end = -1;
  int write_end = -1;
};

Pipe make_pipe() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {ends[0], ends[1]};
}

void close_fd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// In the child: nothing but async-signal-safe calls up to exec.
[[noreturn]] void become_child(const std::string& program, std::vector<char*>& argv, const ChildSetup& setup,
                               int input_fd, int output_fd, int errors_fd) {
  setsid();
  signal(SIGPIPE, SIG_DFL);  // the test ignores it; an ignored signal would stay so across exec
  dup2(input_fd, STDIN_FILENO);
  dup2(output_fd, STDOUT_FILENO);
  dup2(errors_fd, STDERR_FILENO);
  // Status 126 for a failed chdir and 127 for a failed exec let a test tell the two apart.
  if (!setup.directory.empty() && chdir(setup.directory.c_str()) != 0) _exit(126);
  execvp(program.c_str(), argv.data());
  _exit(127);
}

// Reads what is there on `fd` into `text`; false at its end.
bool drain(int fd, std::string& text) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  // An interrupted read leaves the stream open, so the next poll tries it again.
  if (got < 0 && errno == EINTR) return true;
  // Zero bytes means end of file; a read error is treated the same way and ends the stream.
  if (got <= 0) return false;
  text.append(buffer, static_cast<std::size_t>(got));
  return true;
}

int decoded_status(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  // A child killed by SIGKILL (9), for example, gives 137.
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace

ChildRun run_child(const std::string& program, const std::vector<std::string>& arguments, const ChildSetup& setup) {
  std::vector<std::string> argument_copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : argument_copies) argv.push_back(argument.data());
  argv.push_back(nullptr);

  Pipe input{}, output = make_pipe(), errors = make_pipe();
  if (setup.input.has_value()) {
    input = make_pipe();
  } else {
    input.read_end = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) become_child(program, argv, setup, input.read_end, output.write_end, errors.write_end);
  // The parent must close its copies of the child's ends, or the write ends stay open here and the
  // reads never reach end of file.
  close_fd(input.read_end);
  close_fd(output.write_end);
  close_fd(errors.write_end);
  if (input.write_end >= 0) {
    // A child that ends without reading its input must not end the test.
    signal(SIGPIPE, SIG_IGN);
    // The inputs the tests give are far below a pipe's capacity.
    [[maybe_unused]] const ssize_t written = write(input.write_end, setup.input->data(), setup.input->size());
    close_fd(input.write_end);
  }

  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + setup.deadline;
  struct pollfd streams[2] = {{output.read_end, POLLIN, 0}, {errors.read_end, POLLIN, 0}};
  std::string* texts[2] = {&run.output, &run.errors};
  int open_streams = 2;
  while (open_streams > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.timed_out = true;
      kill(child, SIGKILL);
      break;
    }
    // A poll timeout or error loops back, so the deadline is checked at least every 50 ms.
    if (poll(streams, 2, POLL_INTERVAL_MS) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A finished stream has fd -1, which poll ignores and this check skips.
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      if (!drain(streams[i].fd, *texts[i])) {
        close_fd(streams[i].fd);
        --open_streams;
      }
    }
  }
  // After a timeout the streams may still be open; close_fd does nothing for one already set to
  // -1.
  close_fd(streams[0].fd);
  close_fd(streams[1].fd);
  int wait_status = 0;
  while (waitpid(child, &wait_status, 0) < 0 && errno == EINTR) {
  }
  run.status = decoded_status(wait_status);
  return run;
}

std::string pinstall_binary() { return PINSTALL_BINARY; }

}  // namespace e2e
