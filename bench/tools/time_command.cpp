// Times whole commands, interleaved, the way a person at a terminal would
// run them: each runs through /bin/sh with a pseudo-terminal (80 x 25) as
// its standard input, output and error, whose output is read and dropped.
// Before every timed run a preparation command runs, untimed.
//
//   time_command RUNS PREPARE LABEL COMMAND [LABEL COMMAND]...
//
// Prints one line per label: the best wall time and the best CPU time (user
// plus system) in seconds, and the largest peak resident set in kilobytes.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Timing {
  double wall = 1e30;
  double cpu = 1e30;
  long peak_kilobytes = 0;
};

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; }

// Runs `command` under a new pseudo-terminal; false when it fails.
bool run_on_terminal(const std::string& command, Timing& timing) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
  const winsize size{25, 80, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const char* slave_name = ptsname(master);

  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    const int slave = open(slave_name, O_RDWR);
    if (slave < 0) _exit(127);
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(slave);
    close(master);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Drain the terminal until the command and everything it started let go of it.
  char buffer[65536];
  for (;;) {
    pollfd wait{master, POLLIN, 0};
    if (poll(&wait, 1, 100) < 0) break;
    if ((wait.revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    if (read(master, buffer, sizeof buffer) <= 0) break;
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(master);
  timing.wall = std::min(timing.wall, wall);
  timing.cpu = std::min(timing.cpu, seconds(usage.ru_utime) + seconds(usage.ru_stime));
  timing.peak_kilobytes = std::max(timing.peak_kilobytes, usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) != 127;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || (argc - 3) % 2 != 0) {
    std::fprintf(stderr, "usage: time_command RUNS PREPARE LABEL COMMAND [LABEL COMMAND]...\n");
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  const std::string prepare = argv[2];
  std::vector<std::string> labels, commands;
  for (int i = 3; i + 1 < argc; i += 2) {
    labels.emplace_back(argv[i]);
    commands.emplace_back(argv[i + 1]);
  }
  std::vector<Timing> timings(commands.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t c = 0; c < commands.size(); ++c) {
      if (std::system(prepare.c_str()) != 0) {
        std::fprintf(stderr, "time_command: the preparation failed\n");
        return 1;
      }
      if (!run_on_terminal(commands[c], timings[c])) {
        std::fprintf(stderr, "time_command: %s could not be run\n", labels[c].c_str());
        return 1;
      }
    }
  }
  for (std::size_t c = 0; c < commands.size(); ++c)
    std::printf("%s %.4f %.4f %ld\n", labels[c].c_str(), timings[c].wall, timings[c].cpu, timings[c].peak_kilobytes);
  return 0;
}
