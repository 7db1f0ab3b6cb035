// The end of the process: streams closed, a file still staged removed, the
// terminal given back, standard output flushed, then the exit status.
// Tests replace the last step with a hook that throws.
#include <cstdio>
#include <cstdlib>

#include "platform/console.h"
#include "platform/disk_files.h"
#include "platform/staged_file.h"

namespace pinstall {

namespace {
ExitHook exit_hook = nullptr;
}  // namespace

void set_exit_hook(ExitHook hook) { exit_hook = hook; }

void exit_process(int status) {
  int exit_status = status & 0xFF;  // DOS hands the caller 8 bits
  close_all_streams();
  discard_staged_file();
  console_finish();
  std::fflush(stdout);
  std::fflush(stderr);
  if (exit_hook != nullptr) exit_hook(exit_status);
  std::exit(exit_status);
}

}  // namespace pinstall
