// The sample product installed through a real terminal: its screens as the
// pane must show them, their colours, and the terminal's state afterwards.
#pragma once

#include <map>
#include <string>

#include "e2e_fixture.h"
#include "support/install_fixture.h"
#include "tmux_session.h"

namespace e2e {

// Where the sample product's screens stand: its title band takes rows 1 to
// 7, the dialogue lines start on row 13.
inline constexpr int SAMPLE_BAND_ROWS = 7;
inline constexpr int PROMPT_ROW = 13;
inline constexpr int PROGRESS_ROW = 20;
// Where the shell's prompt comes back: the installer leaves the cursor on
// row 23, below the picture.
inline constexpr int SHELL_ROW = 23;

// Where a terminal `rows` high shows row `row` of the picture while the
// cursor stands on `cursor_row`: a terminal too short for the picture shows
// the rows up to the cursor's, as many as fit.
int terminal_row(int row, int cursor_row, int rows);
inline constexpr const char* SHELL_PROMPT = "e2e$";

// The last line of each question of an interactive installation.
inline constexpr const char* SPACE_BAR_PROMPT = "Press the SPACE BAR to continue, or ESC to abort.";
inline constexpr const char* DRIVE_PROMPT = "Press drive letter (C, D, E, F,...) or ESC to abort.";
inline constexpr const char* YES_NO_PROMPT = "(Press Y for Yes or N for No.)";

// The 25 rows of a screen of the sample product: its title band, the given
// rows, every other row empty.
PaneText sample_screen(const std::map<int, std::string>& rows);

class TerminalTest : public EndToEndTest {
 protected:
  TerminalTest();

  // Runs ./pinstall with `arguments` in the pane and waits for the
  // introduction.
  void start_installer(TmuxSession& pane, const std::string& arguments = "GAME.PLC");
  // Waits for each question of the dialogue (as far as a terminal
  // `columns` x `rows` shows it) and answers: the space bar, drive C, yes.
  void answer_the_dialogue(TmuxSession& pane, int columns = 80, int rows = 25);
  // Waits until the pane shows `expected`; a test failure at the deadline.
  void expect_screen(TmuxSession& pane, const PaneText& expected);
  // In the picture's 80 columns rows 1 to `band_rows` yellow on red and the
  // rows below to `last_blue_row` white on blue; every other cell up to
  // `last_row` black or in the terminal's default colour.
  void expect_picture_colours(TmuxSession& pane, int last_blue_row, int last_row = 25,
                              int band_rows = SAMPLE_BAND_ROWS);
  // Echo and line editing back, cursor visible, autowrap on.
  void expect_terminal_usable(TmuxSession& pane);
  // Every entry of the sample product, byte for byte, in `directory`.
  void expect_sample_installed(const std::filesystem::path& directory);

  pellarc::ArchiveSpec blueprint = test_support::sample_product();
};

}  // namespace e2e
