// The 80 x 25 colour text console the dialogue runs on.
//
// One screen model holds every cell (character byte in code page 437 and
// colour attribute), the current window, the colours and the cursor, and
// does what the installer relies on: windows, clearing, window-relative
// cursor moves, wrap at the right edge, scroll at the bottom, and the
// control bytes 7, 8, 10 and 13. A presenter shows the model on the host
// (a terminal, or a plain transcript on standard error); tests read the
// model directly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pinstall {

inline constexpr int SCREEN_COLUMNS = 80;
inline constexpr int SCREEN_ROWS = 25;

enum Colour : int {
  BLACK = 0, BLUE = 1, RED = 4, LIGHT_GREY = 7, YELLOW = 14, WHITE = 15,
};

// --- The operations the installer calls (window-relative, 1-based) ---
void set_window(int left, int top, int right, int bottom);
void set_text_colour(int colour);
void set_background(int colour);
void clear_window();
void move_cursor(int column, int row);
int cursor_row();
int cursor_column();
void console_print(const char* format, ...) __attribute__((format(printf, 1, 2)));
void console_write(std::string_view bytes);  // the same, unformatted
// A character code, or 0 for a key without one; its scan code comes next.
int read_key();
// Standard output: through the model when it is the console's terminal,
// plain UTF-8 text with Unix line ends when redirected.
void print_stdout(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line end of a centred line: column 1 of the next row of the window
// (scrolling at its bottom), never written to a redirected standard output.
void end_centered_line();

// --- The host side ---
enum class ConsoleOutput {
  none,        // the model only (tests)
  automatic,   // terminal on stdout, else /dev/tty, else (and for TERM=dumb) the transcript
  terminal,
  transcript,
};
// Chooses the presenter and the key source; for the terminal also raw mode,
// which the termination handlers (termination_signals.h) undo too.
void console_start(ConsoleOutput output);
// Shows the model now (before a key read, at the end); during work it is
// also shown from console_print at most about 20 times a second, and on a
// terminal before clear_window replaces a screen.
void console_present();
// Final picture, cursor at row 23, terminal modes restored. Called by
// exit_process; safe to call more than once.
void console_finish();

// --- Inspection and set-up for tests ---
struct ScreenCell {
  std::uint8_t character;
  std::uint8_t attribute;  // background << 4 | foreground
};
ScreenCell screen_cell(int column, int row);  // screen coordinates
std::string screen_row_text(int row);         // the 80 characters of a row
int screen_cursor_column();                   // screen coordinates
int screen_cursor_row();
struct WindowRect { int left, top, right, bottom; };
WindowRect current_window();
int beep_count();
// Power-on state: blank light grey on black, whole screen, cursor home,
// no presenter, no scripted keys, nothing written to stdout captured.
void reset_console();
// Keys for read_key: the bytes in order; past the end every read gives ESC.
void set_scripted_keys(std::string_view keys);
// Called at the start of every clear_window, before the window is blanked,
// so that a test can see screens that a run replaces later.
void set_clear_observer(void (*observer)());
// What print_stdout wrote while standard output counts as redirected.
void capture_stdout(bool enabled);
const std::string& captured_stdout();

}  // namespace pinstall
