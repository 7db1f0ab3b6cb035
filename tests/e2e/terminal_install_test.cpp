// The installer in a real 80 x 25 terminal: every screen of an interactive
// installation at its rows and in its colours, the keys a person presses,
// the disk prompt, and the terminal given back in a usable state.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "support/screen_text.h"
#include "terminal_fixture.h"
#include "terminal_replay.h"

namespace e2e {
namespace {

using test_support::centered;

const std::string INTRODUCTION_1 = centered("This installation procedure will create a new directory");
const std::string INTRODUCTION_2 = centered("named \\STARPLT on your disk and will");
const std::string INTRODUCTION_3 = centered("install Star Pilot into this directory.");
const std::string INTRODUCTION_4 = centered(SPACE_BAR_PROMPT);
const std::string DRIVE_PROMPT_1 = centered("To which drive do you wish to install it?");
const std::string DRIVE_PROMPT_2 = centered(DRIVE_PROMPT);
const std::string CONFIRMATION_2 = centered("Do you want to do this now?");
const std::string CONFIRMATION_3 = centered(YES_NO_PROMPT);

// For example, 'C' gives the centred "About to start installing to C:\STARPLT.".
std::string confirmation_1(char drive) {
  return centered(std::string("About to start installing to ") + drive + ":\\STARPLT.");
}

// Counts BEL characters in the raw recording, so a bell counts even though it leaves no mark on
// the screen.
std::size_t bells_in(const std::string& recording) {
  return static_cast<std::size_t>(std::count(recording.begin(), recording.end(), '\a'));
}

// The row read `text` at some moment of the recording.
::testing::AssertionResult showed(const std::string& recording, int row, const std::string& text) {
  // row_history gives each text the row held during the recording; any one match is enough, and a
  // failure lists them all.
  const std::vector<std::string> history = row_history(recording, row);
  if (std::find(history.begin(), history.end(), text) != history.end()) return ::testing::AssertionSuccess();
  ::testing::AssertionResult failure = ::testing::AssertionFailure();
  failure << "row " << row << " never read \"" << text << "\"; it read:\n";
  for (const std::string& seen : history) failure << "  \"" << seen << "\"\n";
  return failure;
}

struct RowText {
  int row;
  std::string text;
};

// Each row read its text at some moment, once the recording has caught up
// with what the pane shows.
void expect_recorded(const TmuxSession& pane, const std::vector<RowText>& rows) {
  const auto all_shown = [&](const std::string& recording) {
    return std::all_of(rows.begin(), rows.end(), [&](const RowText& r) { return showed(recording, r.row, r.text); });
  };
  // Each row is checked again on its own afterwards, so every missing row gets its own failure
  // with its history.
  const std::string recording = pane.recording_once(all_shown);
  for (const RowText& r : rows) EXPECT_TRUE(showed(recording, r.row, r.text));
}

TEST_F(TerminalTest, WholeInstallationShowsEveryScreenInItsColours) {
  TmuxSession pane(scratch.path());
  start_installer(pane);
  expect_screen(
      pane, sample_screen({{11, INTRODUCTION_1}, {12, INTRODUCTION_2}, {13, INTRODUCTION_3}, {15, INTRODUCTION_4}}));
  // During the dialogue the picture covers all 25 rows, so the blue area reaches row 25.
  expect_picture_colours(pane, 25);

  pane.press("Space");
  expect_screen(pane, sample_screen({{PROMPT_ROW, DRIVE_PROMPT_1}, {14, DRIVE_PROMPT_2}}));
  pane.type("c");
  expect_screen(pane, sample_screen({{PROMPT_ROW, confirmation_1('C')}, {14, CONFIRMATION_2}, {15, CONFIRMATION_3}}));
  expect_picture_colours(pane, 25);
  pane.type("y");

  // Status 1 follows a finished installation.
  EXPECT_EQ(wait_for_status(), 1);
  expect_screen(pane, sample_screen({{PROMPT_ROW, centered("Finished installing Star Pilot.")},
                                     {14, centered("To run Star Pilot now, type:   PILOT")},
                                     {SHELL_ROW, SHELL_PROMPT}}));
  // After the run the picture ends at row 22, and rows 23 to 25 belong to the shell.
  expect_picture_colours(pane, 22);
  // The installation screen came and went while the files were written;
  // the count must reach the total on the terminal.
  expect_recorded(pane, {{14, centered("Installing Star Pilot to C:\\STARPLT.")},
                         {16, centered("Type PILOT to start the game.")},
                         {17, centered("Read README.TXT first.")},
                         {PROGRESS_ROW, centered("Installed    43025 bytes of    43025.")}});
  EXPECT_EQ(bells_in(pane.recording()), 0u);
  expect_sample_installed(drive_c() / "STARPLT");
  expect_terminal_usable(pane);
}

TEST_F(TerminalTest, EscapeAtTheIntroductionKeepsThePictureAboveTheShell) {
  TmuxSession pane(scratch.path());
  start_installer(pane);
  pane.press("Escape");
  // Escape at the introduction ends the run with status 0 and creates no directory.
  EXPECT_EQ(wait_for_status(), 0);
  expect_screen(pane, sample_screen({{11, INTRODUCTION_1},
                                     {12, INTRODUCTION_2},
                                     {13, INTRODUCTION_3},
                                     {15, INTRODUCTION_4},
                                     {17, centered("Installation aborted by user.")},
                                     {18, centered("To try again, type:  ./pinstall GAME.PLC")},
                                     {SHELL_ROW, SHELL_PROMPT}}));
  expect_picture_colours(pane, 22);
  EXPECT_FALSE(std::filesystem::exists(drive_c() / "STARPLT"));
  expect_terminal_usable(pane);
}

TEST_F(TerminalTest, UpArrowAtTheDrivePromptSelectsDriveHAndF1Beeps) {
  const std::filesystem::path drive_h = scratch / "H";
  std::filesystem::create_directory(drive_h);
  TmuxSession pane(scratch.path());
  start_installer(pane, "--drive H=H GAME.PLC");
  pane.press("Space");
  ASSERT_TRUE(pane.wait_for_row(14, DRIVE_PROMPT_2)) << pane.last_seen();
  // The bell flag starts at 0, so the 1 seen later comes from F1.
  EXPECT_EQ(pane.query("#{window_bell_flag}"), "0");

  // F1 is 0 and its scan code 3Bh: neither is a letter, each beeps.
  pane.press("F1");
  // Exactly two bells, and the screen must still show the drive question.
  EXPECT_TRUE(wait_until([&] { return bells_in(pane.recording()) == 2; })) << bells_in(pane.recording());
  EXPECT_TRUE(wait_until([&] { return pane.query("#{window_bell_flag}") == "1"; })) << "the terminal rang";
  expect_screen(pane, sample_screen({{PROMPT_ROW, DRIVE_PROMPT_1}, {14, DRIVE_PROMPT_2}}));

  // Up is 0, which beeps, and its scan code 48h, the letter H.
  pane.press("Up");
  // Up's scan code selects drive H, which --drive H=H maps to the scratch directory's H; its beep
  // brings the count to 3.
  expect_screen(pane, sample_screen({{PROMPT_ROW, confirmation_1('H')}, {14, CONFIRMATION_2}, {15, CONFIRMATION_3}}));
  EXPECT_TRUE(wait_until([&] { return bells_in(pane.recording()) == 3; })) << bells_in(pane.recording());
  pane.type("y");
  EXPECT_EQ(wait_for_status(), 1);
  expect_sample_installed(drive_h / "STARPLT");
}

TEST_F(TerminalTest, NextVolumeIsAskedForAndReadOnceItIsThere) {
  const pellarc::Bytes archive = pellarc::build_archive(blueprint);
  pellarc::VolumeCut cut;
  // Cutting at half the archive splits an entry, so the installer needs disk 2 partway through.
  cut.file_lengths = {archive.size() / 2};  // inside the compressed entry
  const std::vector<pellarc::Bytes> volumes = pellarc::cut_volumes(archive, cut);
  write_file("DISKS.PLC", volumes[0]);

  TmuxSession pane(scratch.path());
  pane.run(pinstall_command("DISKS.PLC"));
  answer_the_dialogue(pane);
  expect_screen(pane, sample_screen({{PROMPT_ROW, centered("Insert disk number 2 and press SPACE BAR,")},
                                     {14, centered("or press ESC to abort.")}}));

  // Volume 2 is written only once the prompt is showing, so the installer must look again after
  // the space bar.
  write_file("DISKS.002", volumes[1]);
  pane.press("Space");
  EXPECT_EQ(wait_for_status(), 1);
  expect_screen(pane, sample_screen({{PROMPT_ROW, centered("Finished installing Star Pilot.")},
                                     {14, centered("To run Star Pilot now, type:   PILOT")},
                                     {SHELL_ROW, SHELL_PROMPT}}));
  // Checking disk, disk 2 and the byte count appear only briefly before the final screen, so they
  // are looked for in the recording.
  expect_recorded(pane, {{PROMPT_ROW, centered("Checking disk...")},
                         {14, centered("Installing from disk number 2.")},
                         {16, centered("Installed    43025 bytes of    43025.")}});
  expect_sample_installed(drive_c() / "STARPLT");
}

TEST_F(TerminalTest, TerminalModesComeBackWhenSigtermEndsTheRunAtAPrompt) {
  TmuxSession pane(scratch.path());
  pane.run(pinstall_command("GAME.PLC", true));
  ASSERT_TRUE(pane.wait_for_row(15, INTRODUCTION_4)) << pane.last_seen();
  pane.press("Space");
  ASSERT_TRUE(pane.wait_for_row(14, DRIVE_PROMPT_2)) << pane.last_seen();
  const int installer = wait_for_pid();
  // A positive pid is required, because kill with 0 or a negative pid would signal a whole process
  // group.
  ASSERT_GT(installer, 0);
  ASSERT_EQ(kill(installer, SIGTERM), 0);
  // For example, SIGTERM (15) gives 143; nothing is installed, since the run stopped at the drive
  // question.
  EXPECT_EQ(wait_for_status(), 128 + SIGTERM) << "the signal ends the run as it would have";
  expect_terminal_usable(pane);
  EXPECT_FALSE(std::filesystem::exists(drive_c() / "STARPLT"));
}

// Each signal that ends a run, sent while an entry is half installed over
// an earlier installation (the run waits for disk 2 in the middle of
// PILOT.EXE): the terminal is usable again, the earlier file is whole, and
// nothing half-written is left under any name.
TEST_F(TerminalTest, EverySignalThatEndsTheRunKeepsTheTerminalAndTheEarlierFiles) {
  const pellarc::Bytes archive = pellarc::build_archive(blueprint);
  pellarc::VolumeCut cut;
  cut.file_lengths = {archive.size() / 2};  // inside PILOT.EXE
  write_file("DISKS.PLC", pellarc::cut_volumes(archive, cut)[0]);
  const pellarc::Bytes earlier_pilot = test_support::bytes_of("PILOT.EXE of an earlier version");
  // Each round expects 128 plus its signal: SIGHUP 129, SIGINT 130, SIGQUIT 131, SIGTERM 143.
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal_number));
    // Clears the pid and status left by the previous round, so this round's are read.
    std::filesystem::remove(scratch.path() / "pid");
    std::filesystem::remove(scratch.path() / "status");
    std::filesystem::create_directories(drive_c() / "STARPLT");
    // Each round starts again from the earlier version's PILOT.EXE.
    test_support::write_file(drive_c() / "STARPLT/PILOT.EXE", earlier_pilot);

    TmuxSession pane(scratch.path());
    pane.run(pinstall_command("DISKS.PLC /AUTO", true));
    // The prompt may be on any row, so every row is searched for it.
    ASSERT_TRUE(pane.wait_for([](const PaneText& text) {
      return std::any_of(text.begin(), text.end(),
                         [](const std::string& row) { return row.find("Insert disk number 2") != std::string::npos; });
    })) << pane.last_seen();
    const int installer = wait_for_pid();
    ASSERT_GT(installer, 0);
    ASSERT_EQ(kill(installer, signal_number), 0);
    EXPECT_EQ(wait_for_status(), 128 + signal_number) << "the signal ends the run as it would have";
    expect_terminal_usable(pane);
    // README.TXT comes before the cut, so it is written whole; PILOT.EXE must still hold the
    // earlier bytes.
    expect_file(drive_c() / "STARPLT/README.TXT", blueprint.entries[0].data);
    expect_file(drive_c() / "STARPLT/PILOT.EXE", earlier_pilot);
    // Any name starting with '.' fails, so no partly written copy may remain beside the files.
    for (const auto& item : std::filesystem::directory_iterator(drive_c() / "STARPLT"))
      EXPECT_NE(item.path().filename().string()[0], '.') << item.path();
  }
}

}  // namespace
}  // namespace e2e
