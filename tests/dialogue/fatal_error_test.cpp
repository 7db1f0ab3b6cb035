// The fatal error screens: every class's lines, the support number and the
// identification, at the rows the report uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "platform/console.h"
#include "support/screen_text.h"
#include "support/test_support.h"

using namespace pinstall;
using test_support::centered;
using test_support::screen_line;

namespace {

class FatalError : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::start_fresh_run();
    // The last line of every report echoes this rerun command.
    copy_text(state.rerun_command, "SETUP");
  }

  // Runs the report and returns the screen rows from the first report row
  // down to the last row with text, trailing blanks removed.
  std::vector<std::string> report(int error_class, int error_position) {
    // The report ends the run through the exit path, and run_until_exit returns its status, which
    // must be 0.
    EXPECT_EQ(test_support::run_until_exit([&] { report_fatal_error(error_class, error_position); }), 0);
    std::vector<std::string> rows;
    // Starting at 4 means a screen with no text still yields one empty row.
    int last = 4;
    // The scan looks for the last row with text, so blank rows inside the report are kept.
    for (int row = 4; row <= 25; ++row)
      if (!screen_line(row).empty()) last = row;
    for (int row = 4; row <= last; ++row) rows.push_back(screen_line(row));
    return rows;
  }
};

std::vector<std::string> centred_lines(const std::vector<std::string>& lines) {
  std::vector<std::string> rows;
  // Empty lines stay empty because a blank screen row reads back as "", not as centred spaces.
  for (const std::string& line : lines) rows.push_back(line.empty() ? "" : centered(line));
  return rows;
}

// These are the closing lines when no product name is set: the default support number, the
// installer's own name and version, and a request for the program and where it was obtained. The
// error number and position are fixed at 3 and 1, so the tail fits report(3, 1) only.
const std::vector<std::string> UNNAMED_TAIL{
    "", "If you need help, call 1-800-555-0142, and tell them", "that you encountered error #3 at position 1",
    "in the Product Installer routine,", "version 1.71 (Rev 2).  Also, tell them what program",
    "you were trying to install and where you obtained it.", "",
    "The installation has not been completed due to this error.", "To try again, type:  SETUP"};

}  // namespace

TEST_F(FatalError, BadMagicBeforeTheHeaderSpeaksOfTheInstaller) {
  std::vector<std::string> expected{"The files to be installed are missing or an incorrect version.", "",
                                    "The file may be corrupted."};
  expected.insert(expected.end(), UNNAMED_TAIL.begin(), UNNAMED_TAIL.end());
  std::vector<std::string> rows = report(3, 1);
  // The first line ends in a line feed, so it is centred as 63 characters.
  EXPECT_EQ(rows[0], std::string(8, ' ') + expected[0]);
  // After the first line, the rows compare against ordinary centring.
  rows.erase(rows.begin());
  expected.erase(expected.begin());
  EXPECT_EQ(rows, centred_lines(expected));
  // The whole screen was the window: rows 1 to 3 stay empty; the exit
  // cleared rows 23 to 25 and left the cursor at row 23.
  EXPECT_EQ(screen_line(3), "");
  EXPECT_EQ(screen_cursor_row(), 23);
  EXPECT_EQ(screen_cursor_column(), 1);
}

// With a product name set, the tail names the product with its version and revision and uses the
// product's own support number. It also drops the two lines asking which program it was and where
// it came from.
TEST_F(FatalError, NamedProductWithItsOwnSupportNumber) {
  set_text(state.product.product_name, "Star Pilot");
  set_text(state.product.product_version, "2.10");
  set_text(state.product.product_revision, "B");
  set_text(state.product.support_phone, "555-0199");
  EXPECT_EQ(report(4, 1), centred_lines({"An error occurred in checking the integrity of the files.",
                                         "The file may be corrupted.", "",
                                         "If you need help, call 555-0199, and tell them",
                                         "that you encountered error #4 at position 1",
                                         "in the install procedure for Star Pilot,", "version 2.10 (Rev B).", "",
                                         "The installation has not been completed due to this error.",
                                         "To try again, type:  SETUP"}));
}

TEST_F(FatalError, ClassLinesWithTheirValues) {
  struct Case {
    int error_class;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {1, {"Unable to access the files to be installed.", "The file may be missing or corrupted."}},
      {2,
       {"Unable to write to your destination drive.", "May be a bad disk or you may be out of disk space,",
        "or the disk may have a write-protect tab on it,", "or there may be read-only files of the same name",
        "as files being written by this install procedure."}},
      {5,
       {"You selected an invalid drive, or there is insufficient space.",
        "1002048 bytes are needed to install Star Pilot.", "Try freeing up some space first, then run this again."}},
      {6,
       {"All of the alternate directory names for this software",
        "are already in use.  There may be files remaining from",
        "previous installations of this software that you should", "clean out before you try to install again.",
        "Look in the directories with names beginning with C:\\GAMES\\APP."}},
  };
  for (const Case& c : cases) {
    // Each case resets the run, so every class starts from the same state.
    test_support::start_fresh_run();
    set_text(state.product.product_name, "Star Pilot");
    // The class 5 figure, 1002048, is this large requirement plus 2048.
    state.product.space_needed_large_clusters = 1000000;
    // The candidate refused after '9' ends in the character that follows it.
    copy_text(state.destination_path, "C:\\GAMES\\APP:");
    std::vector<std::string> rows = report(c.error_class, 9);
    // Only the class's own lines are compared, and the support tail after them is cut off.
    rows.resize(c.lines.size());
    EXPECT_EQ(rows, centred_lines(c.lines)) << "class " << c.error_class;
  }
}

TEST_F(FatalError, DisketteCapacityLineByKilobytesNeeded) {
  struct Case {
    std::uint32_t bytes;
    const char* capacity_line;  // nullptr: none
  };
  // The capacity line is chosen by whole kilobytes, bytes / 1024 rounded down. So 737281 bytes is
  // still 720 K and keeps the 720K line, while 738304 bytes is 721 K and moves to the 1.2 Megabyte
  // line.
  const Case cases[] = {
      {368640, nullptr},  // exactly 360 K
      {369664, "A 720K or larger disk is required to hold this software."},
      {737280, "A 720K or larger disk is required to hold this software."},
      {737281, "A 720K or larger disk is required to hold this software."},
      {738304, "A 1.2 Megabyte or larger disk is required to hold this software."},
      {1474560, "A 1.44 Megabyte disk is required to hold this software."},
      {1475584, "Even a 1.44 Meg disk isn't big enough for this software.  Use a hard disk."},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    // The drive letter appears in the first report line.
    state.target_drive = 'B';
    // Only the small-cluster requirement is set, and the capacity line follows it.
    state.product.space_needed_small_clusters = c.bytes;
    const std::vector<std::string> rows = report(7, 1);
    EXPECT_EQ(rows[0], centered("There is not enough free space on the disk in drive B"));
    EXPECT_EQ(rows[1], centered("to install this software.  Try using a blank, formatted disk."));
    EXPECT_EQ(rows[2], c.capacity_line ? centered(c.capacity_line) : "") << c.bytes;
  }
}

TEST_F(FatalError, DuringInstallationTheBandStaysAbove) {
  // A red title band fills rows 1 to 7, then rows 8 to 23 become a white-on-blue window, as they
  // are during an installation.
  set_window(1, 1, 80, 7);
  set_background(RED);
  clear_window();
  console_print("TITLE");
  set_window(1, 8, 80, 23);
  set_text_colour(WHITE);
  set_background(BLUE);
  clear_window();
  EXPECT_EQ(test_support::run_until_exit([] { report_fatal_error(4, 1); }), 0);
  EXPECT_EQ(screen_line(1), "TITLE");
  // Row 11 is the window's fourth row, where the full-screen report starts at screen row 4.
  EXPECT_EQ(screen_line(11), centered("An error occurred in checking the integrity of the files."));
  EXPECT_EQ(screen_cell(1, 11).attribute, 0x1F);  // white on blue
  EXPECT_EQ(screen_cell(1, 24).attribute, 0x07);  // bottom rows light grey on black
}
