// Centred lines, the Y/N/ESC prompt, the installed-bytes counter and the
// user's abort.
#include "dialogue/messages.h"

#include <charconv>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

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
  // As "%8li" prints the count as a signed 32-bit number, without a format
  // call: this runs after every 1,024 bytes installed.
  constexpr std::size_t WIDTH = 8;
  char digits[12];
  const auto count = static_cast<std::int32_t>(state.bytes_installed + produced);
  const auto length = static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, count).ptr - digits);
  char text[WIDTH + sizeof digits];
  const std::size_t blanks = length < WIDTH ? WIDTH - length : 0;
  std::memset(text, ' ', blanks);
  std::memcpy(text + blanks, digits, length);
  console_write(std::string_view(text, blanks + length));
}

void abort_by_user() {
  console_print("\n");
  print_centered("Installation aborted by user.");
  print_centered("To try again, type:  %s", state.rerun_command.data());
  exit_installer(RunEnd::aborted);
}

}  // namespace pinstall
