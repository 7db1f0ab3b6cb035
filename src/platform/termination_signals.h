// What a signal that ends the process does before it ends it.
//
// SIGHUP, SIGINT, SIGQUIT and SIGTERM first remove the file being staged
// (staged_file.h), so no partial file stays behind, and give the terminal
// its modes and picture state back (terminal_modes.h). Then the signal ends
// the process as it would have, so the parent sees the same status. The
// handler uses async-signal-safe calls only; code that changes what it
// would clean up holds the signals off meanwhile.
#pragma once

#include <signal.h>

namespace pinstall {

// Installs the handler for the four signals; once per process is enough.
void install_termination_handlers();

// Holds the four signals off while it lives: a handler then never meets a
// file half created or half renamed.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace pinstall
