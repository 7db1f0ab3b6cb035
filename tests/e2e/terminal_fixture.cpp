/*
 * Carries out TerminalTest's helpers for driving pinstall in a tmux pane. The constructor writes
 * the sample archive as GAME.PLC, so it exists before any test starts the installer. A test starts
 * the installer and waits for its first prompt, answers the dialogue by waiting for each prompt's
 * row and then typing, and compares the pane with a full screen from sample_screen and with the
 * expected colours cell by cell. At the end it runs stty in the same pane to check the modes the
 * installer gave back. terminal_row turns picture rows into terminal rows when the terminal is
 * shorter than 25 rows.
 */
#include "terminal_fixture.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "support/screen_text.h"

namespace e2e {

namespace {

using test_support::centered;

// Names a cell's position, glyph and both colours for the message of a failed colour check.
std::string describe(const PaneCell& cell, int column, int row) {
  std::ostringstream text;
  text << "cell " << column << "," << row << " '" << cell.glyph << "' colours " << cell.foreground << " on "
       << cell.background;
  return text.str();
}

}  // namespace

// For example, with 25 rows and the cursor on 16 nothing has scrolled, so a row stays as it is;
// with 10 rows and the cursor on 15, 5 rows have scrolled away and picture row 14 shows on
// terminal row 9.
int terminal_row(int row, int cursor_row, int rows) { return row - std::max(0, cursor_row - rows); }

PaneText sample_screen(const std::map<int, std::string>& rows) {
  // Row 1 is empty and rows 2 to 6 hold the title text, each line passed through centered.
  PaneText screen{"",
                  centered("Star Pilot"),
                  centered("version 2.10"),
                  centered("From Orbital Games Ltd."),
                  centered("The Space Flight Simulator"),
                  centered("Copyright (C) 1993 Orbital Games")};
  // Pads with empty rows to the full 25, so that every row the map leaves out is expected empty.
  screen.resize(25);
  // Keys are 1-based rows, from 1 to 25; each one overwrites the row it names.
  for (const auto& [row, text] : rows) screen[static_cast<std::size_t>(row - 1)] = text;
  return screen;
}

TerminalTest::TerminalTest() { write_archive(blueprint, "GAME.PLC"); }

void TerminalTest::start_installer(TmuxSession& pane, const std::string& arguments) {
  pane.run(pinstall_command(arguments));
  // The introduction ends with the space bar prompt on row 15.
  ASSERT_TRUE(pane.wait_for_row(15, centered(SPACE_BAR_PROMPT))) << pane.last_seen();
}

void TerminalTest::answer_the_dialogue(TmuxSession& pane, int columns, int rows) {
  const struct {
    int row;
    const char* prompt;
    const char* answer;
  } steps[] = {{15, SPACE_BAR_PROMPT, " "}, {14, DRIVE_PROMPT, "c"}, {15, YES_NO_PROMPT, "y"}};
  for (const auto& step : steps) {
    // Cut to `columns` characters, because a narrower pane shows only that many of the centred
    // line.
    const std::string shown = centered(step.prompt).substr(0, static_cast<std::size_t>(columns));
    // The cursor waits on the row below the prompt's last line.
    ASSERT_TRUE(pane.wait_for_row(terminal_row(step.row, step.row + 1, rows), shown)) << pane.last_seen();
    pane.type(step.answer);
  }
}

void TerminalTest::expect_screen(TmuxSession& pane, const PaneText& expected) {
  // wait_for returns true as soon as the pane matches; otherwise the failure prints the last pane
  // seen and then the wanted screen.
  if (pane.wait_for([&](const PaneText& text) { return text == expected; })) return;
  std::string wanted = "instead of:\n";
  for (std::size_t row = 0; row < expected.size(); ++row)
    wanted += (row < 9 ? " " : "") + std::to_string(row + 1) + "|" + expected[row] + "\n";
  ADD_FAILURE() << pane.last_seen() << wanted;
}

void TerminalTest::expect_picture_colours(TmuxSession& pane, int last_blue_row, int last_row, int band_rows) {
  const PaneCells cells = pane.cells();
  for (int row = 1; row <= last_row; ++row) {
    const std::vector<PaneCell>& line = cells[static_cast<std::size_t>(row - 1)];
    if (row <= last_blue_row) {
      // A row in the dialogue area must be drawn across 80 columns, or across the whole pane if it
      // is narrower.
      ASSERT_GE(line.size(), static_cast<std::size_t>(std::min(80, pane.columns())))
          << "row " << row << " is not drawn whole";
    }
    for (int column = 1; column <= static_cast<int>(line.size()); ++column) {
      const PaneCell& cell = line[static_cast<std::size_t>(column - 1)];
      // For example, with last_blue_row 22 and last_row 25, rows 1 to 7 of the first 80 columns
      // are the band, rows 8 to 22 the dialogue, and rows 23 to 25 must be black or default, where
      // the shell prompt stands.
      if (column <= 80 && row <= band_rows) {
        ASSERT_TRUE(cell.foreground == ANSI_BRIGHT_YELLOW && cell.background == ANSI_RED)
            << describe(cell, column, row) << ": the band is yellow on red";
      } else if (column <= 80 && row <= last_blue_row) {
        ASSERT_TRUE(cell.foreground == ANSI_BRIGHT_WHITE && cell.background == ANSI_BLUE)
            << describe(cell, column, row) << ": the dialogue is white on blue";
      } else {
        ASSERT_TRUE(cell.background == ANSI_BLACK || cell.background == ANSI_DEFAULT)
            << describe(cell, column, row) << ": outside the picture";
      }
    }
  }
}

void TerminalTest::expect_terminal_usable(TmuxSession& pane) {
  // Removing the last result first keeps the wait below from seeing an earlier call's file.
  std::filesystem::remove(scratch / "modes");
  // Written under a temporary name and then renamed, so the file is whole once "modes" exists.
  pane.run("stty -a > modes.part && mv modes.part modes");
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(scratch / "modes"); })) << pane.last_seen();
  std::ifstream file(scratch / "modes");
  std::string modes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  for (char& c : modes)
    if (c == '\n') c = ' ';
  // Newlines become spaces and a space leads, so each mode is matched as a whole word, and "-echo"
  // never matches " echo ".
  modes = " " + modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" icanon "), std::string::npos) << modes;
  EXPECT_NE(modes.find(" isig "), std::string::npos) << modes;
  EXPECT_EQ(pane.query("#{cursor_flag} #{wrap_flag}"), "1 1") << "cursor visible, autowrap on";
}

void TerminalTest::expect_sample_installed(const std::filesystem::path& directory) {
  // Entries are taken by index, in the order sample_product gives them: README.TXT, PILOT.EXE,
  // then DATA/LEVELS.DAT.
  expect_file(directory / "README.TXT", blueprint.entries[0].data);
  expect_file(directory / "PILOT.EXE", blueprint.entries[1].data);
  expect_file(directory / "DATA" / "LEVELS.DAT", blueprint.entries[2].data);
}

}  // namespace e2e
