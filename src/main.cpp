// pinstall: takes the host options off the command line, starts the
// console and hands the DOS command line to the installer, which ends the
// process itself.
#include <cstdio>

#include "driver/run_installer.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/host_options.h"
#include "platform/program_file.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  pinstall::reset_drive_map();
  switch (pinstall::take_host_options(argc, argv, stderr)) {
    case pinstall::HostOptionsResult::help_shown:
      return 0;
    case pinstall::HostOptionsResult::refused:
      // Every early end is status 0: batch files read non-zero as success.
      return 0;
    case pinstall::HostOptionsResult::run:
      break;
  }
  // Before the terminal goes raw: a signal from now on gives it back.
  pinstall::install_termination_handlers();
  pinstall::console_start(pinstall::ConsoleOutput::automatic);
  pinstall::run_installer(argc, argv, pinstall::own_program_path());
}
