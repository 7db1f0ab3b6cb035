// Centred lines, the Y/N/ESC prompt, the counter and the abort.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/installer_state.h"
#include "dialogue/messages.h"
#include "platform/console.h"
#include "support/screen_text.h"
#include "support/test_support.h"

using namespace pinstall;
using test_support::centered;
using test_support::screen_line;

class Messages : public ::testing::Test {
 protected:
  void SetUp() override { test_support::start_fresh_run(); }
};

TEST_F(Messages, CentresByTheTextLength) {
  struct Case {
    std::string text;
    int first_column;
  };
  const Case cases[] = {
      {std::string(37, 'x'), 22}, {"Installation aborted by user.", 26}, {std::string(78, 'x'), 2},
      {std::string(79, 'x'), 1},  {std::string(80, 'x'), 1},              {"", 0},
  };
  int row = 1;
  for (const Case& c : cases) {
    move_cursor(1, row);
    print_centered("%s", c.text.c_str());
    // An empty text writes its 40 blanks, which read as an empty row.
    EXPECT_EQ(screen_line(row), c.text.empty() ? "" : centered(c.text)) << c.text.size();
    if (!c.text.empty()) {
      EXPECT_EQ(screen_row_text(row)[c.first_column - 1], c.text[0]);
    }
    EXPECT_EQ(cursor_column(), 1);
    // An 80-character line wraps the cursor itself before the line end.
    row = cursor_row();
  }
}

TEST_F(Messages, LongTextWrapsAndPercentStaysLiteral) {
  const std::string text(85, 'a');
  print_centered("%s", text.c_str());
  EXPECT_EQ(screen_line(1), std::string(80, 'a'));
  EXPECT_EQ(screen_line(2), "aaaaa");
  EXPECT_EQ(cursor_row(), 3);
  print_centered("%s", "100% sure %d");
  EXPECT_EQ(screen_line(3), centered("100% sure %d"));
}

TEST_F(Messages, TextEndingInLineFeedLeavesAnEmptyRow) {
  print_centered("%s", "The files to be installed are missing or an incorrect version.\n");
  EXPECT_EQ(screen_line(1), std::string(8, ' ') + "The files to be installed are missing or an incorrect version.");
  EXPECT_EQ(cursor_row(), 3);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(Messages, YesNoEscapeFoldsAndBeepsForOtherCodes) {
  struct Case {
    std::string keys;
    int answer;
    int beeps;
  };
  const Case cases[] = {
      {"y", 'Y', 0}, {"n", 'N', 0}, {"Y", 'Y', 0}, {"\x1b", 27, 0},
      {"q1 y", 'Y', 3},
      // An extended key: its 0 beeps, its scan code is judged like a character.
      {std::string("\0N", 2), 'N', 1},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    set_scripted_keys(c.keys);
    EXPECT_EQ(read_yes_no_escape(), c.answer) << c.keys;
    EXPECT_EQ(beep_count(), c.beeps) << c.keys;
  }
}

TEST_F(Messages, InstalledCountRewritesColumns32To39) {
  move_cursor(1, 5);
  print_centered("Installed %8li bytes of %8li.", 0L, 123456L);
  move_cursor(32, cursor_row() - 1);
  state.bytes_installed = 1000;
  show_installed_count(5000, 234);
  EXPECT_EQ(screen_line(5), centered("Installed     1234 bytes of   123456."));
  EXPECT_EQ(cursor_column(), 40);
  EXPECT_EQ(state.bytes_installed, 1000u);
}

TEST_F(Messages, InstalledCountIsFormattedAsPrintfWould) {
  // Wider than the eight columns, and past 2 GB, where the signed count of
  // the original turns negative.
  for (const std::uint32_t total : {0u, 7u, 99999999u, 123456789u, 0x80000000u, 0xFFFFFFFFu}) {
    test_support::start_fresh_run();
    move_cursor(1, 5);
    show_installed_count(0, total);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%8li", static_cast<long>(static_cast<std::int32_t>(total)));
    EXPECT_EQ(screen_line(5).substr(COUNTER_COLUMN - 1, std::strlen(expected)), expected) << total;
  }
}

TEST_F(Messages, AbortShowsTheRerunCommandAndEndsWithStatusZero) {
  copy_text(state.rerun_command, "C:\\DOWNLOAD\\SETUP GAME.PLC");
  move_cursor(1, 10);
  EXPECT_EQ(test_support::run_until_exit(abort_by_user), 0);
  EXPECT_EQ(screen_line(11), centered("Installation aborted by user."));
  EXPECT_EQ(screen_line(12), centered("To try again, type:  C:\\DOWNLOAD\\SETUP GAME.PLC"));
  // The exit clears rows 23 to 25 to light grey on black.
  EXPECT_EQ(screen_cursor_row(), 23);
  EXPECT_EQ(screen_cell(1, 24).attribute, 0x07);
}
