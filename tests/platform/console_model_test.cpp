// The screen model as the installer relies on it: windows, window-relative
// cursor, wrap, scroll, control bytes, colours, clearing, formatting and
// standard output.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/console.h"
#include "support/test_support.h"

namespace pinstall {
namespace {

using test_support::screen_line;

constexpr std::uint8_t WHITE_ON_BLUE = BLUE << 4 | WHITE;
constexpr std::uint8_t POWER_ON = BLACK << 4 | LIGHT_GREY;

class ConsoleModel : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
};

// Marks every row of the screen so that untouched rows can be recognised.
void fill_screen_with_row_letters() {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    move_cursor(1, row);
    console_write(std::string(row == SCREEN_ROWS ? 79 : 80, static_cast<char>('a' + row - 1)));
  }
}

TEST_F(ConsoleModel, PowerOnStateIsBlankGreyOnBlackWholeScreenCursorHome) {
  console_print("junk");
  set_window(5, 5, 10, 10);
  reset_console();
  EXPECT_EQ(screen_line(1), "");
  EXPECT_EQ(screen_cell(80, 25).attribute, POWER_ON);
  const WindowRect window = current_window();
  EXPECT_EQ((std::array{window.left, window.top, window.right, window.bottom}), (std::array{1, 1, 80, 25}));
  EXPECT_EQ(screen_cursor_column(), 1);
  EXPECT_EQ(screen_cursor_row(), 1);
  EXPECT_EQ(beep_count(), 0);
}

TEST_F(ConsoleModel, TextWrapsInsideANarrowWindowAndScrollsOnlyThatWindow) {
  fill_screen_with_row_letters();
  set_window(11, 3, 15, 4);  // 5 columns, 2 rows
  set_text_colour(WHITE);
  set_background(BLUE);
  console_print("%s", "12345ABCDExyz");
  // "12345" scrolled off the top; "ABCDE" moved up; "xyz" on the bottom row.
  EXPECT_EQ(screen_row_text(3).substr(8, 9), "ccABCDEcc");
  EXPECT_EQ(screen_row_text(4).substr(8, 9), "ddxyz  dd");
  EXPECT_EQ(screen_cell(16, 4).attribute, POWER_ON);   // beside the window
  EXPECT_EQ(screen_cell(15, 4).attribute, WHITE_ON_BLUE);  // the blank brought in by the scroll
  EXPECT_EQ(screen_line(2), std::string(80, 'b'));
  EXPECT_EQ(screen_line(5), std::string(80, 'e'));
  EXPECT_EQ(cursor_column(), 4);
  EXPECT_EQ(cursor_row(), 2);
  EXPECT_EQ(screen_cursor_column(), 14);
  EXPECT_EQ(screen_cursor_row(), 4);
}

TEST_F(ConsoleModel, WritingTheLastColumnMovesToTheNextRowAtOnce) {
  set_window(1, 24, 80, 25);
  move_cursor(1, 2);
  console_write(std::string(80, 'x'));  // the last cell of the window: the window scrolls now
  EXPECT_EQ(screen_line(24), std::string(80, 'x'));
  EXPECT_EQ(screen_line(25), "");
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 2);
}

TEST_F(ConsoleModel, ControlBytesMoveTheCursorAndTheBellOnlyCounts) {
  struct Case {
    const char* bytes;
    int column, row;  // window-relative cursor afterwards
    const char* row_2;  // window row 2 afterwards
  };
  // The window is columns 11-20, rows 11-13; every case starts at (3, 2).
  const Case cases[] = {
      {"\a", 3, 2, ""},
      {"\b\b\b\bX", 2, 2, "X"},  // not past the left edge
      {"ab\rX", 2, 2, "X ab"},
      {"ab\nX", 6, 3, "  ab"},    // one row down, column kept
      {"a\n\n\nX", 5, 3, ""},    // the window scrolled twice
      {"\tX", 5, 2, "  \tX"},    // any other byte is a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
    reset_console();
    set_window(11, 11, 20, 13);
    move_cursor(3, 2);
    console_print("%s", c.bytes);
    EXPECT_EQ(cursor_column(), c.column);
    EXPECT_EQ(cursor_row(), c.row);
    std::string row_2 = screen_line(12);
    EXPECT_EQ(row_2.empty() ? row_2 : row_2.substr(10), c.row_2);
  }
  reset_console();
  console_print("%c%c", 7, 7);
  EXPECT_EQ(beep_count(), 2);
  EXPECT_EQ(screen_line(1), "");
}

TEST_F(ConsoleModel, ImpossibleWindowsAreIgnored) {
  set_window(3, 4, 50, 20);
  move_cursor(2, 2);
  const WindowRect impossible[] = {{0, 4, 50, 20}, {3, 0, 50, 20},  {3, 4, 81, 20},
                                   {3, 4, 50, 26}, {10, 4, 9, 20}, {3, 21, 50, 20}};
  for (const WindowRect& w : impossible) set_window(w.left, w.top, w.right, w.bottom);
  const WindowRect window = current_window();
  EXPECT_EQ((std::array{window.left, window.top, window.right, window.bottom}), (std::array{3, 4, 50, 20}));
  EXPECT_EQ(screen_cursor_column(), 4);
  EXPECT_EQ(screen_cursor_row(), 5);
  set_window(80, 25, 80, 25);  // one cell is a window
  EXPECT_EQ(current_window().left, 80);
  EXPECT_EQ(screen_cursor_column(), 80);
  EXPECT_EQ(screen_cursor_row(), 25);
}

TEST_F(ConsoleModel, CursorMovesAreWindowRelativeAndOutsideMovesIgnored) {
  set_window(11, 6, 20, 8);
  move_cursor(10, 3);
  EXPECT_EQ(screen_cursor_column(), 20);
  EXPECT_EQ(screen_cursor_row(), 8);
  const int outside[][2] = {{0, 1}, {1, 0}, {11, 1}, {1, 4}, {-1, -1}};
  for (const auto& position : outside) move_cursor(position[0], position[1]);
  EXPECT_EQ(cursor_column(), 10);
  EXPECT_EQ(cursor_row(), 3);
}

TEST_F(ConsoleModel, ClearFillsOnlyTheWindowInTheCurrentColoursAndHomesTheCursor) {
  fill_screen_with_row_letters();
  set_window(2, 2, 79, 24);
  set_text_colour(WHITE);
  set_background(BLUE);
  move_cursor(5, 5);
  clear_window();
  EXPECT_EQ(screen_line(2), "b" + std::string(78, ' ') + "b");
  EXPECT_EQ(screen_cell(2, 24).attribute, WHITE_ON_BLUE);
  EXPECT_EQ(screen_cell(79, 2).character, ' ');
  EXPECT_EQ(screen_cell(1, 2).attribute, POWER_ON);
  EXPECT_EQ(screen_line(1), std::string(80, 'a'));
  EXPECT_EQ(screen_line(25), std::string(79, 'y'));
  EXPECT_EQ(screen_cursor_column(), 2);
  EXPECT_EQ(screen_cursor_row(), 2);
}

TEST_F(ConsoleModel, ColoursGiveTheAttributeOfLaterOutput) {
  console_print("a");
  set_text_colour(YELLOW);
  set_background(RED);
  console_print("b");
  set_background(RED | 8);  // the blink bit is no background colour
  console_print("c");
  EXPECT_EQ(screen_cell(1, 1).attribute, POWER_ON);
  EXPECT_EQ(screen_cell(2, 1).attribute, RED << 4 | YELLOW);
  EXPECT_EQ(screen_cell(3, 1).attribute, RED << 4 | YELLOW);
}

TEST_F(ConsoleModel, PrintFormatsAndCutsATextLongerThanItsBuffer) {
  console_print("%5d|%s|%c", 42, "%d", 0);
  EXPECT_EQ(screen_row_text(1).substr(0, 11), std::string("   42|%d|\0 ", 11));
  reset_console();
  const std::string long_text(10000, 'x');
  console_print("%s", long_text.c_str());
  // Cut at 2047 bytes: 25 full rows and 47 more, scrolled to the bottom.
  EXPECT_EQ(screen_line(24), std::string(80, 'x'));
  EXPECT_EQ(screen_line(25), std::string(2047 % 80, 'x'));
  EXPECT_EQ(cursor_column(), 2047 % 80 + 1);
}

TEST_F(ConsoleModel, RedirectedStdoutIsPlainUtf8AndLineEndsStayOnTheScreen) {
  move_cursor(5, 3);
  print_stdout("Caf\x82 %s\r\n", "\x1b[2Jok\x01");
  print_stdout("two\n");
  EXPECT_EQ(captured_stdout(), "Café \xEF\xBF\xBD[2Jok\xEF\xBF\xBD\ntwo\n");
  EXPECT_EQ(screen_line(3), "");  // the screen saw none of it
  EXPECT_EQ(cursor_column(), 5);
  end_centered_line();
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 4);
  EXPECT_EQ(captured_stdout(), "Café \xEF\xBF\xBD[2Jok\xEF\xBF\xBD\ntwo\n");
}

TEST_F(ConsoleModel, CentredLineEndScrollsAtTheBottomOfTheWindow) {
  set_window(1, 8, 80, 23);
  move_cursor(30, 16);
  console_print("last");
  end_centered_line();
  EXPECT_EQ(screen_line(22).substr(29), "last");
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 16);
}

}  // namespace
}  // namespace pinstall
