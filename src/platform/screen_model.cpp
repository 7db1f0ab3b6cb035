// The 80 x 25 screen model: cells, window, colours, cursor, control bytes.
#include "platform/screen_model.h"

#include <cstring>

namespace pinstall {

namespace {

constexpr std::uint8_t BLANK = ' ';
constexpr std::uint8_t BELL = 7;
constexpr std::uint8_t BACKSPACE = 8;
constexpr std::uint8_t LINE_FEED = 10;
constexpr std::uint8_t CARRIAGE_RETURN = 13;

// Background sits in the top four bits and foreground in the low four, the same packing
// current_attribute builds from the model's colours.
constexpr std::uint8_t POWER_ON_ATTRIBUTE = BLACK << 4 | LIGHT_GREY;

// Being constexpr lets the constinit model start in this state, and model_reset reuses it to
// return there.
constexpr ScreenModel power_on_model() {
  ScreenModel power_on{};
  for (auto& row : power_on.cells)
    for (auto& cell : row) cell = {BLANK, POWER_ON_ATTRIBUTE};
  power_on.window = {1, 1, SCREEN_COLUMNS, SCREEN_ROWS};
  power_on.foreground = LIGHT_GREY;
  power_on.background = BLACK;
  power_on.cursor_column = 1;
  power_on.cursor_row = 1;
  return power_on;
}

// Constant-initialised, so the screen is valid before anything runs.
constinit ScreenModel model = power_on_model();
// Installed through set_rows_lost_hook; while null, lost rows are simply overwritten without
// anyone being told.
RowsLostHook rows_lost_hook = nullptr;

std::uint8_t current_attribute() {
  return static_cast<std::uint8_t>(model.background << 4 | model.foreground);
}

// Turns 1-based screen coordinates into array indices with no range check, so callers must pass a
// column 1..80 and a row 1..25.
ScreenCell& cell_at(int column, int row) { return model.cells[row - 1][column - 1]; }

void put_cell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  ScreenCell& cell = cell_at(column, row);
  // Only a new character marks the row; a colour change alone leaves the flag as it was.
  if (cell.character != character) model.row_text_changed[row - 1] = true;
  cell = {character, attribute};
}

void blank_row_span(int row, int left, int right) {
  for (int column = left; column <= right; ++column) put_cell(column, row, BLANK, current_attribute());
}

// Moves the window's rows up by one and blanks its bottom row in the
// current colours, as the BIOS scroll does.
void scroll_window_up() {
  const WindowRect& w = model.window;
  // On a scroll only the window's top row loses its text, so the hook sees just that row, before
  // the copy below overwrites it.
  if (rows_lost_hook != nullptr) rows_lost_hook(w.top, w.top);
  const bool full_width = w.left == 1 && w.right == SCREEN_COLUMNS;
  // Bytes in one window row. For a window spanning columns 10..20 this is 11 cells, so rows are
  // copied one at a time rather than as one block.
  const auto span = static_cast<std::size_t>(w.right - w.left + 1) * sizeof(ScreenCell);
  // Rows go from top to bottom, so each source row is read before the step that overwrites it.
  for (int row = w.top; row < w.bottom; ++row) {
    std::memcpy(&cell_at(w.left, row), &cell_at(w.left, row + 1), span);
    // A whole row moves with its change flag; part of a row is a new text.
    model.row_text_changed[row - 1] = full_width ? model.row_text_changed[row] : true;
  }
  model.row_text_changed[w.bottom - 1] = false;
  blank_row_span(w.bottom, w.left, w.right);
}

void next_row() {
  // The cursor never leaves the window: on the bottom row a new line scrolls the window instead of
  // moving down.
  if (model.cursor_row < model.window.bottom) {
    ++model.cursor_row;
  } else {
    scroll_window_up();
  }
}

void write_byte(std::uint8_t byte) {
  switch (byte) {
    case BELL:
      // A bell is only counted; presenters compare the count with what they last sounded.
      ++model.beeps;
      return;
    case BACKSPACE:
      // Backspace moves left but erases nothing, and it stops at the window's left edge.
      if (model.cursor_column > model.window.left) --model.cursor_column;
      return;
    case LINE_FEED:
      // A line feed keeps the column; returning to the left edge is the carriage return's job.
      next_row();
      return;
    case CARRIAGE_RETURN:
      model.cursor_column = model.window.left;
      return;
    default:
      put_cell(model.cursor_column, model.cursor_row, byte, current_attribute());
      // Wrap example: in a window whose right edge is 80, a byte written at column 80 leaves the
      // cursor at the window's left column on the next row, scrolling if that was the bottom row.
      if (model.cursor_column < model.window.right) {
        ++model.cursor_column;
      } else {
        model.cursor_column = model.window.left;
        next_row();
      }
  }
}

}  // namespace

const ScreenModel& screen_model() { return model; }

void model_reset() { model = power_on_model(); }

bool model_shows_nothing() {
  if (model.beeps != 0) return false;
  for (const auto& row : model.cells)
    for (const ScreenCell& cell : row)
      if (cell.character != BLANK || cell.attribute != POWER_ON_ATTRIBUTE) return false;
  return true;
}

bool model_set_window(int left, int top, int right, int bottom) {
  // Coordinates are screen ones, 1-based; a rejected window changes nothing, not even the cursor.
  if (left < 1 || top < 1 || right > SCREEN_COLUMNS || bottom > SCREEN_ROWS || left > right || top > bottom)
    return false;
  model.window = {left, top, right, bottom};
  model.cursor_column = left;
  model.cursor_row = top;
  return true;
}

void model_set_foreground(int colour) { model.foreground = colour & 0x0F; }

// Background colours are 0..7: the attribute's top bit is not a colour.
void model_set_background(int colour) { model.background = colour & 0x07; }

void model_clear_window() {
  const WindowRect& w = model.window;
  // The hook sees every window row before it is blanked, while its text is still there.
  if (rows_lost_hook != nullptr) rows_lost_hook(w.top, w.bottom);
  for (int row = w.top; row <= w.bottom; ++row) blank_row_span(row, w.left, w.right);
  model.cursor_column = w.left;
  model.cursor_row = w.top;
}

void model_move_cursor(int column, int row) {
  const WindowRect& w = model.window;
  // Window-relative and 1-based: with the window at left 10, top 5, a move to (1, 1) puts the
  // cursor at screen column 10, row 5. A position outside the window is ignored.
  if (column < 1 || row < 1 || column > w.right - w.left + 1 || row > w.bottom - w.top + 1) return;
  model.cursor_column = w.left + column - 1;
  model.cursor_row = w.top + row - 1;
}

void model_write(const char* bytes, std::size_t count) {
  // Each byte goes through unsigned, so codes above 127 reach write_byte's default case as
  // characters rather than as negative values.
  for (std::size_t i = 0; i < count; ++i) write_byte(static_cast<std::uint8_t>(bytes[i]));
}

// Takes a screen row 1..25, unchecked.
void model_clear_row_text_changed(int row) { model.row_text_changed[row - 1] = false; }

void set_rows_lost_hook(RowsLostHook hook) { rows_lost_hook = hook; }

}  // namespace pinstall
