// Centred lines, the Y/N/ESC prompt, the installed-bytes counter and the
// user's abort.
#include "dialogue/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/installer_state.h"
#include "driver/host_probe.h"
#include "platform/console.h"

namespace pinstall {

namespace {
// Each centred line is formatted here first; a longer text is cut at 255.
constexpr std::size_t LINE_BUFFER_SIZE = 256;
char line_buffer[LINE_BUFFER_SIZE];
}  // namespace

void print_centered(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(line_buffer, LINE_BUFFER_SIZE, format, arguments);
  va_end(arguments);
  const int length = static_cast<int>(std::strlen(line_buffer));
  if (length < LINE_WIDTH) {
    for (int blank = 0; blank < (LINE_WIDTH - length) / 2; ++blank) console_print(" ");
  }
  // Written as "%s", so a per-cent sign in substituted text stays literal.
  console_print("%s", line_buffer);
  end_centered_line();
}

int read_yes_no_escape() {
  for (;;) {
    const int key = read_key();
    switch (key) {
      case KEY_ESCAPE:
      case 'Y':
      case 'N':
        return key;
      case 'y':
        return 'Y';
      case 'n':
        return 'N';
      default:
        console_print("%c", KEY_BELL);
    }
  }
}

void show_installed_count(std::uint32_t /*entry_size*/, std::uint32_t produced) {
  move_cursor(COUNTER_COLUMN, cursor_row());
  console_print("%8li", static_cast<long>(static_cast<std::int32_t>(state.bytes_installed + produced)));
}

void abort_by_user() {
  console_print("\n");
  print_centered("Installation aborted by user.");
  print_centered("To try again, type:  %s", state.rerun_command.data());
  exit_installer();
}

}  // namespace pinstall
