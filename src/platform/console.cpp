// The console operations: the screen model, the presenter that shows it,
// standard output and the keys.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console_attach.h"
#include "platform/cp437.h"
#include "platform/key_input.h"
#include "platform/output_buffer.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"
#include "platform/terminal_presenter.h"
#include "platform/transcript_presenter.h"

namespace pinstall {

namespace {

// Texts substituted from an archive may be long; a longer result is cut.
constexpr std::size_t FORMAT_BUFFER_SIZE = 2048;

ConsoleOutput presenter = ConsoleOutput::none;
bool stdout_through_model = false;
bool stdout_captured = false;
std::string captured_text;
int opened_terminal_fd = -1;  // /dev/tty, when the console opened it
char format_buffer[FORMAT_BUFFER_SIZE];
OutputBuffer stdout_output;

std::size_t format_text(const char* format, va_list arguments) {
  const int length = std::vsnprintf(format_buffer, FORMAT_BUFFER_SIZE, format, arguments);
  if (length < 0) return 0;
  // The length counts a NUL from "%c", so such a byte is written like any other.
  return std::min(static_cast<std::size_t>(length), FORMAT_BUFFER_SIZE - 1);
}

void show_during_work() {
  if (presenter == ConsoleOutput::terminal) terminal_draw_if_due();
}

void detach_presenter() {
  if (presenter == ConsoleOutput::terminal) terminal_detach();
  if (presenter == ConsoleOutput::transcript) transcript_detach();
  presenter = ConsoleOutput::none;
  stdout_through_model = false;
}

// A terminal that cannot place its cursor (an editor's shell buffer, a
// build log) says so with TERM=dumb: it gets the transcript.
bool terminal_is_dumb() {
  const char* terminal = std::getenv("TERM");
  return terminal != nullptr && std::strcmp(terminal, "dumb") == 0;
}

// Gives the host back what console_start took: presenter, modes, /dev/tty.
void stop_host_side() {
  detach_presenter();
  restore_terminal_modes();
  if (opened_terminal_fd >= 0) close(opened_terminal_fd);
  opened_terminal_fd = -1;
}

// Standard output as a file: UTF-8, Unix line ends, no control bytes.
void write_plain_stdout(const char* text, std::size_t length) {
  const bool capturing = stdout_captured || presenter == ConsoleOutput::none;
  stdout_output.fd = STDOUT_FILENO;
  stdout_output.capture = capturing ? &captured_text : nullptr;
  for (std::size_t i = 0; i < length; ++i) {
    const char byte = text[i];
    if (byte == '\n') {
      buffer_append(stdout_output, "\n");
    } else if (byte == '\r' && i + 1 < length && text[i + 1] == '\n') {
      continue;  // a DOS line end becomes a Unix one
    } else {
      buffer_append(stdout_output, cp437_text(static_cast<std::uint8_t>(byte)));
    }
  }
  buffer_flush(stdout_output);
}

// Standard output on the console's terminal: a line feed there is CR LF.
void write_stdout_through_model(const char* text, std::size_t length) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != '\n') continue;
    model_write(text + start, i - start);
    model_write("\r\n", 2);
    start = i + 1;
  }
  model_write(text + start, length - start);
  show_during_work();
}

}  // namespace

void set_window(int left, int top, int right, int bottom) {
  if (presenter == ConsoleOutput::transcript) transcript_write_changed_rows(1, SCREEN_ROWS);
  model_set_window(left, top, right, bottom);
}

void set_text_colour(int colour) { model_set_foreground(colour); }
void set_background(int colour) { model_set_background(colour); }
namespace {
void (*clear_observer)() = nullptr;
}  // namespace

void set_clear_observer(void (*observer)()) { clear_observer = observer; }

void clear_window() {
  if (clear_observer != nullptr) clear_observer();
  // The screen about to be replaced reaches the terminal in its last form
  // (a progress line with its final count, say), however soon it goes.
  if (presenter == ConsoleOutput::terminal) terminal_draw();
  model_clear_window();
}
void move_cursor(int column, int row) { model_move_cursor(column, row); }
int cursor_row() { return screen_model().cursor_row - screen_model().window.top + 1; }
int cursor_column() { return screen_model().cursor_column - screen_model().window.left + 1; }

void console_print(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::size_t length = format_text(format, arguments);
  va_end(arguments);
  model_write(format_buffer, length);
  show_during_work();
}

void console_write(std::string_view bytes) {
  model_write(bytes.data(), bytes.size());
  show_during_work();
}

int read_key() {
  console_present();
  return next_key();
}

void print_stdout(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const std::size_t length = format_text(format, arguments);
  va_end(arguments);
  if (stdout_through_model && !stdout_captured) {
    write_stdout_through_model(format_buffer, length);
  } else {
    write_plain_stdout(format_buffer, length);
  }
}

void end_centered_line() {
  model_write("\r\n", 2);
  show_during_work();
}

void attach_presenter(ConsoleOutput output, int fd, bool stdout_is_console_terminal) {
  detach_presenter();
  if (output == ConsoleOutput::terminal) terminal_attach(fd);
  if (output == ConsoleOutput::transcript) transcript_attach(fd);
  if (output == ConsoleOutput::terminal || output == ConsoleOutput::transcript) presenter = output;
  stdout_through_model = presenter == ConsoleOutput::terminal && stdout_is_console_terminal;
}

void console_start(ConsoleOutput output) {
  stop_host_side();
  if (output == ConsoleOutput::none) return;
  if (output == ConsoleOutput::automatic && terminal_is_dumb()) output = ConsoleOutput::transcript;
  int terminal_fd = -1;
  if (output != ConsoleOutput::transcript) {
    if (isatty(STDOUT_FILENO)) {
      terminal_fd = STDOUT_FILENO;
    } else {
      opened_terminal_fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
      terminal_fd = opened_terminal_fd;
    }
    // Asked for by name, the terminal presenter draws on standard output
    // even when it is no terminal.
    if (terminal_fd < 0 && output == ConsoleOutput::terminal) terminal_fd = STDOUT_FILENO;
  }
  if (terminal_fd >= 0) {
    attach_presenter(ConsoleOutput::terminal, terminal_fd, terminal_fd == STDOUT_FILENO);
  } else {
    attach_presenter(ConsoleOutput::transcript, STDERR_FILENO, false);
  }
  const bool raw_keys = enter_raw_mode(STDIN_FILENO);
  if (raw_keys) {
    keys_from_terminal(STDIN_FILENO);
  } else {
    keys_from_stream(STDIN_FILENO);
  }
  set_picture_terminal(terminal_fd);
}

void console_present() {
  if (presenter == ConsoleOutput::terminal) terminal_draw();
  if (presenter == ConsoleOutput::transcript) transcript_write_changed_rows(1, SCREEN_ROWS);
}

void console_finish() {
  if (presenter == ConsoleOutput::terminal) {
    terminal_finish();
  } else {
    console_present();
  }
  restore_terminal_modes();
}

ScreenCell screen_cell(int column, int row) {
  if (column < 1 || column > SCREEN_COLUMNS || row < 1 || row > SCREEN_ROWS) return {' ', LIGHT_GREY};
  return screen_model().cells[row - 1][column - 1];
}

std::string screen_row_text(int row) {
  std::string text(SCREEN_COLUMNS, ' ');
  if (row < 1 || row > SCREEN_ROWS) return text;
  for (int column = 1; column <= SCREEN_COLUMNS; ++column)
    text[column - 1] = static_cast<char>(screen_model().cells[row - 1][column - 1].character);
  return text;
}

int screen_cursor_column() { return screen_model().cursor_column; }
int screen_cursor_row() { return screen_model().cursor_row; }
WindowRect current_window() { return screen_model().window; }
int beep_count() { return screen_model().beeps; }

void reset_console() {
  stop_host_side();
  model_reset();
  clear_observer = nullptr;
  keys_from_script({});
  stdout_captured = false;
  captured_text.clear();
}

void set_scripted_keys(std::string_view keys) { keys_from_script(keys); }
void capture_stdout(bool enabled) { stdout_captured = enabled; }
const std::string& captured_stdout() { return captured_text; }

}  // namespace pinstall
