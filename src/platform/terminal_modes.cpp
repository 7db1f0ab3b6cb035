// Raw keyboard mode and its restoration, also from signal handlers.
#include "platform/terminal_modes.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace pinstall {

namespace {

// Cancels an escape sequence a signal may have cut in half.
constexpr char CANCEL = 0x18;

// Read by the signal handler: the modes are saved before raw_input_fd
// says they are there.
struct termios saved_modes;
volatile sig_atomic_t raw_input_fd = -1;
volatile sig_atomic_t picture_fd = -1;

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

void set_picture_terminal(int output_fd) { picture_fd = output_fd; }

void restore_terminal_modes() {
  if (raw_input_fd >= 0) tcsetattr(raw_input_fd, TCSADRAIN, &saved_modes);
  raw_input_fd = -1;
  picture_fd = -1;
}

void restore_terminal_in_signal_handler() {
  if (picture_fd >= 0) {
    const char cancel = CANCEL;
    [[maybe_unused]] ssize_t ignored = write(picture_fd, &cancel, 1);
    ignored = write(picture_fd, TERMINAL_RESTORE_SEQUENCE.data(), TERMINAL_RESTORE_SEQUENCE.size());
  }
  if (raw_input_fd >= 0) tcsetattr(raw_input_fd, TCSANOW, &saved_modes);
}

}  // namespace pinstall
