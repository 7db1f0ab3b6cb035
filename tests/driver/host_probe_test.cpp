// The host probe's decision table and the functions it asks, and the exit
// path's tidy bottom rows.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "common/installer_state.h"
#include "driver/host_probe.h"
#include "platform/console.h"
#include "platform/multiplex.h"
#include "support/test_support.h"

using namespace pinstall;

namespace {

// What each answered function puts in the registers; unanswered functions
// hand the registers back unchanged.
struct Answer {
  std::uint16_t ax;
  std::uint16_t cx;
};
// Keyed by the AX value on entry. The handler reads it and the tests fill it, and SetUp empties it
// so no answer leaks from one test to the next.
std::map<std::uint16_t, Answer> answers;
// Every AX value on entry, in call order, answered or not, so a case can prove that the probe
// never asked a function.
std::vector<std::uint16_t> functions_called;

// Records AX before the lookup, so unanswered calls are counted too. An unanswered call leaves AX
// and CX as they were.
void scripted_multiplex(MultiplexRegisters& registers) {
  functions_called.push_back(registers.ax);
  const auto found = answers.find(registers.ax);
  if (found == answers.end()) return;
  registers.ax = found->second.ax;
  registers.cx = found->second.cx;
}

class HostProbe : public ::testing::Test {
 protected:
  // Installs the scripted handler on every test, so a test that sets the handler to nullptr does
  // not carry over to the next one.
  void SetUp() override {
    test_support::start_fresh_run();
    answers.clear();
    functions_called.clear();
    set_multiplex_handler(scripted_multiplex);
  }
  bool called(std::uint16_t function) const {
    for (std::uint16_t f : functions_called)
      if (f == function) return true;
    return false;
  }
};

}  // namespace

// Each case gives the functions that answer, the expected status, and the functions the probe must
// not reach. For example, 160Ah answering AL zero with CX 3 gives 31 and stops the probe before
// 1600h, 4680h, 4B02h and 1605h.
TEST_F(HostProbe, DecisionTable) {
  struct Case {
    std::map<std::uint16_t, Answer> answered;
    std::uint8_t status;
    std::vector<std::uint16_t> not_called;
  };
  const Case cases[] = {
      {{}, 1, {}},
      {{{0x160A, {0x0000, 3}}}, 31, {0x1600, 0x4680, 0x4B02, 0x1605}},
      {{{0x1600, {0x0003, 0}}}, 30, {0x4680}},
      {{{0x1600, {0x0080, 0}}}, 30, {0x4680}},
      {{{0x4680, {0x0000, 0}}, {0x4B02, {0x0000, 0}}}, 1, {0x1605}},
      {{{0x4680, {0x0000, 0}}, {0x1605, {0x0000, 0xFFFF}}}, 30, {}},
      {{{0x4680, {0x0000, 0}}}, 30, {}},
      // AL not zero from 160Ah is no answer.
      {{{0x160A, {0x0001, 3}}}, 1, {}},
  };
  for (const Case& c : cases) {
    answers = c.answered;
    // SetUp runs once for the whole table, so each case empties the call record itself.
    functions_called.clear();
    EXPECT_EQ(probe_host_environment(), c.status);
    for (std::uint16_t function : c.not_called) EXPECT_FALSE(called(function)) << std::hex << function;
  }
}

TEST_F(HostProbe, UnansweredHostGivesOne) {
  // With no handler at all, the status is 1, the same as the first table case where nothing
  // answers.
  set_multiplex_handler(nullptr);
  EXPECT_EQ(probe_host_environment(), 1);
}

TEST_F(HostProbe, ExitClearsTheBottomRowsAndKeepsTheRest) {
  set_background(BLUE);
  clear_window();
  move_cursor(1, 24);
  console_print("bottom");
  move_cursor(1, 10);
  console_print("kept");
  // run_until_exit returns the status stored in state before exit_installer runs, not a status
  // passed by the call.
  state.exit_status = 30;
  EXPECT_EQ(test_support::run_until_exit([] { exit_installer(RunEnd::completed); }), 30);
  EXPECT_EQ(test_support::screen_line(10), "kept");
  EXPECT_EQ(test_support::screen_line(24), "");
  // Rows 23 to 25 get attribute 0x07 while row 22 keeps the blue window's 0x17, and the cursor is
  // left on row 23.
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(screen_cell(40, row).attribute, 0x07);
  EXPECT_EQ(screen_cell(40, 22).attribute, 0x17);
  EXPECT_EQ(screen_cursor_row(), 23);
}
