// Raw keyboard mode and its restoration, also from signal handlers.
#include "platform/terminal_modes.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace pinstall {

namespace {

constexpr int RESTORED_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};
// Cancels an escape sequence a signal may have cut in half.
constexpr char CANCEL = 0x18;

// Read by the signal handler: plain values set before it is installed.
struct termios saved_modes;
volatile sig_atomic_t raw_input_fd = -1;
volatile sig_atomic_t picture_fd = -1;
bool handlers_installed = false;
struct sigaction previous_actions[sizeof RESTORED_SIGNALS / sizeof RESTORED_SIGNALS[0]];

void restore_and_reraise(int signal_number) {
  const int saved_errno = errno;
  if (picture_fd >= 0) {
    const char cancel = CANCEL;
    [[maybe_unused]] ssize_t ignored = write(picture_fd, &cancel, 1);
    ignored = write(picture_fd, TERMINAL_RESTORE_SEQUENCE.data(), TERMINAL_RESTORE_SEQUENCE.size());
  }
  if (raw_input_fd >= 0) tcsetattr(raw_input_fd, TCSANOW, &saved_modes);
  errno = saved_errno;
  // SA_RESETHAND has put the default action back; it takes effect once
  // this handler returns and the signal is unblocked.
  raise(signal_number);
}

}  // namespace

bool enter_raw_mode(int input_fd) {
  struct termios modes;
  if (tcgetattr(input_fd, &modes) != 0) return false;
  saved_modes = modes;
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead stay in the queue.
  if (tcsetattr(input_fd, TCSADRAIN, &modes) != 0) return false;
  raw_input_fd = input_fd;
  return true;
}

void install_restore_handlers(int output_fd) {
  picture_fd = output_fd;
  if (handlers_installed) return;
  struct sigaction action {};
  action.sa_handler = restore_and_reraise;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  int index = 0;
  for (int signal_number : RESTORED_SIGNALS) sigaction(signal_number, &action, &previous_actions[index++]);
  handlers_installed = true;
}

void restore_terminal_modes() {
  if (raw_input_fd >= 0) tcsetattr(raw_input_fd, TCSADRAIN, &saved_modes);
  raw_input_fd = -1;
  picture_fd = -1;
  if (handlers_installed) {
    int index = 0;
    for (int signal_number : RESTORED_SIGNALS) sigaction(signal_number, &previous_actions[index++], nullptr);
    handlers_installed = false;
  }
}

}  // namespace pinstall
