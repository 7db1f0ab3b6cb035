// Placeholder until this module is built.
#include "platform/console.h"
namespace pinstall {
void set_window(int, int, int, int) {}
void set_text_colour(int) {}
void set_background(int) {}
void clear_window() {}
void move_cursor(int, int) {}
int cursor_row() { return 1; }
int cursor_column() { return 1; }
void console_print(const char*, ...) {}
void console_write(std::string_view) {}
int read_key() { return 27; }
void print_stdout(const char*, ...) {}
void end_centered_line() {}
void console_start(ConsoleOutput) {}
void console_present() {}
void console_finish() {}
ScreenCell screen_cell(int, int) { return {32, 7}; }
std::string screen_row_text(int) { return std::string(80, 32); }
int screen_cursor_column() { return 1; }
int screen_cursor_row() { return 1; }
WindowRect current_window() { return {1, 1, 80, 25}; }
int beep_count() { return 0; }
void reset_console() {}
void set_scripted_keys(std::string_view) {}
void capture_stdout(bool) {}
const std::string& captured_stdout() { static std::string s; return s; }
}
