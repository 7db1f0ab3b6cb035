// Terminals that are not 80 x 25, a dumb one, and a run that draws
// nothing: the picture keeps to the top-left corner of a larger terminal; a
// smaller one is named once on standard error and shows the rows up to the
// cursor's, so the prompt stays in view and the shell gets a clean row;
// TERM=dumb gets the plain transcript; an information screen sent to a
// file leaves the terminal as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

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

std::string file_text(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct TerminalSize {
  int columns, rows;
};

class TerminalSizeTest : public TerminalTest, public ::testing::WithParamInterface<TerminalSize> {
 protected:
  const PaneText final_screen = sample_screen({{PROMPT_ROW, centered("Finished installing Star Pilot.")},
                                               {14, centered("To run Star Pilot now, type:   PILOT")}});
};

TEST_P(TerminalSizeTest, PromptsStayInViewAndTheShellGetsACleanRow) {
  const auto [columns, rows] = GetParam();
  TmuxSession pane(scratch.path(), columns, rows);
  pane.run(pinstall_command("GAME.PLC 2> notice.txt"));
  answer_the_dialogue(pane, columns, rows);
  EXPECT_EQ(wait_for_status(), 1);
  expect_sample_installed(drive_c() / "STARPLT");

  // The rows that fit show the picture, cut at the right: from its top, or
  // on a terminal too short for it the rows up to the cursor's, row 23,
  // where the shell's prompt comes.
  const int shell_row = terminal_row(SHELL_ROW, SHELL_ROW, rows);
  const int picture_shift = SHELL_ROW - shell_row;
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

  const std::string notice = columns < 80 || rows < 25
                                 ? "pinstall: the terminal is " + std::to_string(columns) + " x " +
                                       std::to_string(rows) +
                                       ", smaller than the installer's 80 x 25 screen; part of it is not shown\n"
                                 : "";
  EXPECT_EQ(file_text(scratch / "notice.txt"), notice);
}

INSTANTIATE_TEST_SUITE_P(Sizes, TerminalSizeTest,
                         ::testing::Values(TerminalSize{100, 30}, TerminalSize{80, 24}, TerminalSize{60, 15}),
                         [](const ::testing::TestParamInfo<TerminalSize>& size) {
                           return std::to_string(size.param.columns) + "x" + std::to_string(size.param.rows);
                         });

TEST_F(TerminalTest, ADumbTerminalGetsThePlainTranscript) {
  TmuxSession pane(scratch.path());
  pane.run("TERM=dumb " + pinstall_command("GAME.PLC"));
  const auto shows = [&](const std::string& line) {
    return pane.wait_for([&](const PaneText& text) { return std::find(text.begin(), text.end(), line) != text.end(); });
  };
  // Each line as it was finished, trimmed, below the command line; the
  // keys still come from the terminal.
  for (const auto& [prompt, key] : {std::pair{SPACE_BAR_PROMPT, " "}, {DRIVE_PROMPT, "c"}, {YES_NO_PROMPT, "y"}}) {
    ASSERT_TRUE(shows(prompt)) << pane.last_seen();
    pane.type(key);
  }
  EXPECT_EQ(wait_for_status(), 1);
  EXPECT_TRUE(shows("To run Star Pilot now, type:   PILOT")) << pane.last_seen();
  EXPECT_TRUE(shows("Star Pilot")) << pane.last_seen();
  EXPECT_EQ(pane.recording().find('\x1b'), std::string::npos) << "no escape sequence reaches a dumb terminal";
  expect_sample_installed(drive_c() / "STARPLT");
  expect_terminal_usable(pane);
}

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
