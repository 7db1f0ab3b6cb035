// The screen model behind the console: the 80 x 25 cells, the current
// window, the colours, the cursor and the beeps asked for. It does
// everything the installer relies on from a DOS text screen (window-relative
// cursor, wrap at the right edge, scroll at the bottom, control bytes 7, 8,
// 10 and 13) and nothing about showing it: presenters read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/console.h"

namespace pinstall {

struct ScreenModel {
  ScreenCell cells[SCREEN_ROWS][SCREEN_COLUMNS];  // [row - 1][column - 1]
  WindowRect window;                              // screen coordinates
  int foreground;
  int background;
  int cursor_column;  // screen coordinates, always inside the window
  int cursor_row;
  int beeps;  // beeps asked for since power-on; presenters sound new ones
  // A character of the row changed since its flag was last cleared; the
  // flags move with the rows when a full-width window scrolls.
  bool row_text_changed[SCREEN_ROWS];
};

const ScreenModel& screen_model();

// Power-on state: blanks, light grey on black, whole screen, cursor home.
void model_reset();
// No cell differs from the power-on state and no beep was asked for (the
// window, colours and cursor may have moved): there is nothing to show.
bool model_shows_nothing();
bool model_set_window(int left, int top, int right, int bottom);  // false: ignored
void model_set_foreground(int colour);
void model_set_background(int colour);
void model_clear_window();
void model_move_cursor(int column, int row);  // window-relative
void model_write(const char* bytes, std::size_t count);
void model_clear_row_text_changed(int row);

// Called just before rows top..bottom (screen rows) lose their text: the
// window is cleared over them, or its top row scrolls off.
using RowsLostHook = void (*)(int top, int bottom);
void set_rows_lost_hook(RowsLostHook hook);

}  // namespace pinstall
