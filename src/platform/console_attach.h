// Chooses the console's presenter and where it writes, without touching
// the keyboard or the terminal's modes: console_start uses it after its
// choices, tests use it with a pipe or a file in place of the terminal.
#pragma once

#include "platform/console.h"

namespace pinstall {

// `output` none, terminal or transcript. `stdout_is_console_terminal`:
// print_stdout writes through the screen model (else it writes plain text).
void attach_presenter(ConsoleOutput output, int fd, bool stdout_is_console_terminal);

}  // namespace pinstall
