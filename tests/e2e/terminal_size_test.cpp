// Terminals that are not 80 x 25, and a run that draws nothing: the picture
// keeps to the top-left corner of a larger terminal, a smaller one still
// gets a clean end, and an information screen sent to a file leaves the
// terminal as it was.
#include <gtest/gtest.h>

#include <fstream>

#include "support/screen_text.h"
#include "terminal_fixture.h"

namespace e2e {
namespace {

using test_support::centered;

// What a terminal `columns` wide shows of a row's text.
std::string visible(const std::string& text, int columns) {
  std::string shown = text.substr(0, static_cast<std::size_t>(columns));
  while (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown;
}

struct TerminalSize {
  int columns, rows;
};

class TerminalSizeTest : public TerminalTest, public ::testing::WithParamInterface<TerminalSize> {
 protected:
  const PaneText final_screen = sample_screen({{PROMPT_ROW, centered("Finished installing Star Pilot.")},
                                               {14, centered("To run Star Pilot now, type:   PILOT")}});
};

TEST_P(TerminalSizeTest, PictureKeepsToTheTopLeftAndTheShellGetsACleanRow) {
  const auto [columns, rows] = GetParam();
  TmuxSession pane(scratch.path(), columns, rows);
  pane.run(pinstall_command("GAME.PLC"));
  answer_the_dialogue(pane, columns);
  EXPECT_EQ(wait_for_status(), 1);
  expect_sample_installed(drive_c() / "STARPLT");

  // The rows that fit show the picture from its top, cut at the right;
  // when the row the cursor ends on does not fit, the picture has moved up
  // one row so the shell's prompt stands on a row of its own.
  const int picture_shift = rows < SHELL_ROW ? 1 : 0;
  const int shell_row = rows < SHELL_ROW ? rows : SHELL_ROW;
  PaneText expected(static_cast<std::size_t>(rows));
  for (int row = 1; row <= rows; ++row) {
    const int picture_row = row + picture_shift;
    if (picture_row <= 25)
      expected[static_cast<std::size_t>(row - 1)] =
          visible(final_screen[static_cast<std::size_t>(picture_row - 1)], columns);
  }
  expected[static_cast<std::size_t>(shell_row - 1)] = SHELL_PROMPT;
  EXPECT_TRUE(pane.wait_for([&](const PaneText& text) { return text == expected; })) << pane.last_seen();

  expect_picture_colours(pane, shell_row - 1, rows, SAMPLE_BAND_ROWS - picture_shift);
  expect_terminal_usable(pane);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizeTest, ::testing::Values(TerminalSize{100, 30}, TerminalSize{60, 20}),
                         [](const ::testing::TestParamInfo<TerminalSize>& size) {
                           return std::to_string(size.param.columns) + "x" + std::to_string(size.param.rows);
                         });

TEST_F(TerminalTest, InformationScreenSentToAFileLeavesTheTerminalAsItWas) {
  TmuxSession pane(scratch.path());
  pane.run("echo kept from before");
  ASSERT_TRUE(pane.wait_for_row(2, "kept from before")) << pane.last_seen();
  pane.run(pinstall_command("GAME.PLC /VER > version.txt"));
  EXPECT_EQ(wait_for_status(), 0);
  // The shell's next prompt follows the command line, wherever that ended.
  EXPECT_TRUE(pane.wait_for([](const PaneText& text) {
    return row_of(text, 5) == SHELL_PROMPT || (row_of(text, 4) == SHELL_PROMPT && row_of(text, 5).empty());
  })) << pane.last_seen();
  EXPECT_EQ(row_of(pane.text(), 1), "e2e$ echo kept from before");
  EXPECT_EQ(row_of(pane.text(), 2), "kept from before");

  std::ifstream file(scratch / "version.txt");
  std::string first_line;
  std::getline(file, first_line);
  EXPECT_EQ(first_line, "Star Pilot version 2.10  (Rev B)  [SP210]");
}

}  // namespace
}  // namespace e2e
