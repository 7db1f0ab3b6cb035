// pinstall: takes the host options off the command line, starts the
// console and hands the DOS command line to the installer, which ends the
// process itself.
#include <cstdio>

#include "driver/info_screens.h"
#include "driver/run_installer.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "platform/exit_status.h"
#include "platform/host_options.h"
#include "platform/program_file.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  pinstall::reset_drive_map();
  const pinstall::HostOptions options = pinstall::take_host_options(argc, argv, stderr);
  pinstall::use_unix_exit_status(options.unix_status);
  switch (options.action) {
    case pinstall::HostAction::show_help:
      std::fputs(pinstall::HOST_USAGE, stdout);
      return 0;
    case pinstall::HostAction::show_version:
      std::printf("pinstall %s (Rev %s)\n", pinstall::INSTALLER_VERSION, pinstall::INSTALLER_REVISION);
      return 0;
    case pinstall::HostAction::refuse:
      // Under the DOS rule every early end is 0.
      return pinstall::host_exit_status(0, pinstall::RunEnd::refused_command_line);
    case pinstall::HostAction::run:
      break;
  }
  // Before the terminal goes raw: a signal from now on gives it back.
  pinstall::install_termination_handlers();
  pinstall::console_start(pinstall::ConsoleOutput::automatic);
  pinstall::run_installer(argc, argv, pinstall::own_program_path());
}
