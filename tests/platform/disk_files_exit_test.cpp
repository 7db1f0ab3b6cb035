// The end of the process, and the multiplex call a host leaves unanswered.
#include <gtest/gtest.h>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "platform/multiplex.h"
#include "support/test_support.h"

using namespace pinstall;

namespace {

// The fixture maps C: to a fresh scratch directory, so "C:\\A.TXT" below resolves to the file
// written on the first line of the test.
class ExitProcessTest : public ScratchDriveC {};

TEST_F(ExitProcessTest, ReachesTheHookWithTheStatusAfterClosingEveryStream) {
  test_support::write_file(scratch / "A.TXT", test_support::bytes_of("a"));
  // Each pair is a status and the code expected back from the hook. 256 + 31 = 287 comes back as
  // 31, so only the status modulo 256 is expected to arrive.
  const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {30, 30}, {31, 31}, {256 + 31, 31}};
  for (const auto& [status, expected] : cases) {
    // The pool is filled until an open fails or 64 succeed. None of these streams is closed before
    // exit_process runs, so the loop on the following lines shows that exit_process closed them
    // itself.
    int opened = 0;
    while (opened < 64 && open_stream("C:\\A.TXT", "rb") != nullptr) ++opened;
    // The init-capture copies status because a structured binding cannot be captured directly by a
    // lambda before C++20.
    EXPECT_EQ(test_support::run_until_exit([status = status] { exit_process(status); }), expected);
    // Every stream of the pool is free again.
    for (int i = 0; i < opened; ++i) ASSERT_NE(open_stream("C:\\A.TXT", "rb"), nullptr) << status;
    // Empties the pool again so that the next status starts from the same state.
    close_all_streams();
  }
}

bool operator==(const MultiplexRegisters& a, const MultiplexRegisters& b) {
  return a.ax == b.ax && a.bx == b.bx && a.cx == b.cx && a.dx == b.dx && a.si == b.si && a.di == b.di &&
         a.ds == b.ds && a.es == b.es;
}

TEST(DiskMultiplexCall, UnansweredUnlessATestAnswers) {
  test_support::start_fresh_run();
  // With no handler installed, every one of the eight registers must come back exactly as it was
  // asked.
  const MultiplexRegisters asked{0x160A, 2, 3, 4, 5, 6, 7, 8};
  MultiplexRegisters registers = asked;
  multiplex_call(registers);
  EXPECT_TRUE(registers == asked);

  // The handler writes only ax and cx, so bx keeps the 2 from the request. This shows the call
  // passes the caller's own registers through instead of a fresh set.
  set_multiplex_handler([](MultiplexRegisters& r) { r.ax = 0; r.cx = 3; });
  multiplex_call(registers);
  EXPECT_EQ(registers.ax, 0);
  EXPECT_EQ(registers.cx, 3);
  EXPECT_EQ(registers.bx, 2);

  // Passing nullptr removes the handler, and the call goes back to leaving the registers
  // untouched.
  set_multiplex_handler(nullptr);
  registers = asked;
  multiplex_call(registers);
  EXPECT_TRUE(registers == asked);
}

}  // namespace
