// ANSI drawing of the screen model: changed cells only, DOS colours.
#include "platform/terminal_presenter.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/output_buffer.h"
#include "platform/screen_model.h"
#include "platform/terminal_modes.h"

namespace pinstall {

namespace {

// DOS colour order (blue 1, red 4, brown 6 ...) to ANSI's (red 1, blue 4 ...).
constexpr int ANSI_OF_DOS_COLOUR[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Attributes never exceed 0x7F, so this marks a cell the terminal may not show.
constexpr std::uint8_t UNKNOWN_ATTRIBUTE = 0xFF;
constexpr auto DRAW_INTERVAL = std::chrono::milliseconds(50);

constexpr const char* HIDE_CURSOR_AUTOWRAP_OFF = "\x1b[?25l\x1b[?7l";
constexpr const char* CLEAR_TERMINAL = "\x1b[0m\x1b[H\x1b[2J";

struct TerminalPicture {
  ScreenCell shown[SCREEN_ROWS][SCREEN_COLUMNS];  // by terminal row
  int rows, columns;  // the terminal's size at the last draw
  int top;            // the picture's row on the terminal's first row
  int cursor_column, cursor_row;
  int beeps_sounded;
  bool clear_first;
  bool drawn;     // something was sent since attach
  bool finished;  // terminal_finish ran
  std::chrono::steady_clock::time_point last_draw;
};

TerminalPicture picture;
OutputBuffer output;

void forget_shown_cells() {
  for (auto& row : picture.shown)
    for (auto& cell : row) cell = {0, UNKNOWN_ATTRIBUTE};
}

// The terminal's size; a descriptor that is no terminal (or reports 0)
// counts as exactly the picture's size.
void terminal_size(int& rows, int& columns) {
  struct winsize size {};
  const bool known = ioctl(output.fd, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0;
  rows = known ? size.ws_row : SCREEN_ROWS;
  columns = known ? size.ws_col : SCREEN_COLUMNS;
}

void append_format(const char* format, int a, int b) {
  char sequence[32];
  const int length = std::snprintf(sequence, sizeof sequence, format, a, b);
  buffer_append(output, std::string_view(sequence, static_cast<std::size_t>(length)));
}

void move_terminal_cursor(int column, int row) { append_format("\x1b[%d;%dH", row, column); }

// The picture's row on the terminal's first row: 1 when the picture fits;
// on a shorter terminal the rows up to the cursor's, as many as fit, so
// that the live prompt (the lines above the cursor) stays in view.
int first_row_shown(int cursor_row, int rows) { return rows >= SCREEN_ROWS ? 1 : std::max(1, cursor_row - rows + 1); }

// Said once, before the first picture, on standard error: the picture
// itself may then cover it, but a log or the terminal's history keeps it.
void name_small_terminal(int rows, int columns) {
  if (rows >= SCREEN_ROWS && columns >= SCREEN_COLUMNS) return;
  std::fprintf(stderr, "pinstall: the terminal is %d x %d, smaller than the installer's %d x %d screen; "
               "part of it is not shown\n", columns, rows, SCREEN_COLUMNS, SCREEN_ROWS);
}

void set_terminal_colours(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4 & 0x07;
  const int foreground_code = (foreground < 8 ? 30 : 90) + ANSI_OF_DOS_COLOUR[foreground & 7];
  append_format("\x1b[0;%d;%dm", foreground_code, 40 + ANSI_OF_DOS_COLOUR[background]);
}

bool same_cell(const ScreenCell& a, const ScreenCell& b) {
  return a.character == b.character && a.attribute == b.attribute;
}

// A few unchanged cells cost fewer bytes sent again than skipped with a
// cursor move.
constexpr int SHORT_GAP = 4;

void send_cell(const ScreenCell& cell, int& colours) {
  if (cell.attribute != colours) set_terminal_colours(cell.attribute);
  colours = cell.attribute;
  buffer_append(output, cp437_glyph(cell.character));
}

// Sends the changed cells; true when anything was sent. `row` counts the
// terminal's rows.
bool send_changed_cells(const ScreenModel& model) {
  bool drawing = false;
  int colours = UNKNOWN_ATTRIBUTE;
  int next_column = 0, next_row = 0;  // where the terminal's cursor stands
  const int rows = std::min(SCREEN_ROWS - picture.top + 1, picture.rows);
  const int columns = std::min(SCREEN_COLUMNS, picture.columns);
  for (int row = 1; row <= rows; ++row) {
    const ScreenCell* cells = model.cells[picture.top + row - 2];
    for (int column = 1; column <= columns; ++column) {
      ScreenCell& shown = picture.shown[row - 1][column - 1];
      if (same_cell(cells[column - 1], shown)) continue;
      if (!drawing) {
        buffer_append(output, HIDE_CURSOR_AUTOWRAP_OFF);
        if (picture.clear_first) buffer_append(output, CLEAR_TERMINAL);
        picture.clear_first = false;
        drawing = true;
      }
      if (row == next_row && column > next_column && column - next_column <= SHORT_GAP) {
        for (int skipped = next_column; skipped < column; ++skipped) send_cell(cells[skipped - 1], colours);
      } else if (row != next_row || column != next_column) {
        move_terminal_cursor(column, row);
      }
      send_cell(cells[column - 1], colours);
      shown = cells[column - 1];
      // With autowrap off the cursor stays on the terminal's last column.
      next_column = column + 1;
      next_row = column < picture.columns ? row : 0;
    }
  }
  return drawing;
}

}  // namespace

void terminal_attach(int fd) {
  output.fd = fd;
  output.capture = nullptr;
  output.used = 0;
  forget_shown_cells();
  picture.rows = 0;
  picture.columns = 0;
  picture.top = 1;
  picture.cursor_column = 0;
  picture.cursor_row = 0;
  picture.beeps_sounded = screen_model().beeps;
  picture.clear_first = true;
  picture.drawn = false;
  picture.finished = false;
  picture.last_draw = {};
}

void terminal_detach() {
  buffer_flush(output);
  output.fd = -1;
}

void terminal_draw() {
  if (output.fd < 0) return;
  // Clearing the terminal for a blank picture would only wipe what the
  // user had there (an information screen redirected to a file, say).
  if (!picture.drawn && model_shows_nothing()) return;
  const ScreenModel& model = screen_model();
  int rows = 0, columns = 0;
  terminal_size(rows, columns);
  if (!picture.drawn) name_small_terminal(rows, columns);
  if (rows != picture.rows || columns != picture.columns) {
    // A resized terminal may have moved or lost what it showed.
    forget_shown_cells();
    picture.clear_first = true;
    picture.rows = rows;
    picture.columns = columns;
  }
  const int top = first_row_shown(model.cursor_row, rows);
  if (top != picture.top) {
    // Every row of the terminal now shows another row of the picture.
    forget_shown_cells();
    picture.top = top;
  }
  const bool drew = send_changed_cells(model);
  picture.drawn = picture.drawn || drew;
  if (model.beeps != picture.beeps_sounded) buffer_append(output, "\a");
  picture.beeps_sounded = model.beeps;
  const int cursor_column = std::min(model.cursor_column, columns);
  const int cursor_row = model.cursor_row - top + 1;
  if (drew || cursor_column != picture.cursor_column || cursor_row != picture.cursor_row) {
    move_terminal_cursor(cursor_column, cursor_row);
    picture.cursor_column = cursor_column;
    picture.cursor_row = cursor_row;
  }
  if (drew) buffer_append(output, TERMINAL_RESTORE_SEQUENCE);
  buffer_flush(output);
  picture.last_draw = std::chrono::steady_clock::now();
}

void terminal_draw_if_due() {
  if (output.fd < 0) return;
  if (std::chrono::steady_clock::now() - picture.last_draw >= DRAW_INTERVAL) terminal_draw();
}

void terminal_finish() {
  if (output.fd < 0 || picture.finished) return;
  terminal_draw();
  picture.finished = true;
}

}  // namespace pinstall
