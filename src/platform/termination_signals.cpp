// The handler of the terminating signals, and holding them off.
#include "platform/termination_signals.h"

#include <cerrno>

#include "platform/staged_file.h"
#include "platform/terminal_modes.h"

namespace pinstall {

namespace {

constexpr int TERMINATION_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

sigset_t termination_set() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : TERMINATION_SIGNALS) sigaddset(&set, signal_number);
  return set;
}

void clean_up_and_reraise(int signal_number) {
  const int saved_errno = errno;
  remove_staged_file_in_signal_handler();
  restore_terminal_in_signal_handler();
  errno = saved_errno;
  // SA_RESETHAND has put the default action back; it takes effect once
  // this handler returns and the signal is unblocked.
  raise(signal_number);
}

}  // namespace

void install_termination_handlers() {
  struct sigaction action {};
  action.sa_handler = clean_up_and_reraise;
  // While one handler runs, the others wait: the clean-up runs once.
  action.sa_mask = termination_set();
  action.sa_flags = SA_RESETHAND;
  for (const int signal_number : TERMINATION_SIGNALS) {
    // A signal the caller had ignored (nohup, a background job) stays so.
    struct sigaction previous {};
    if (sigaction(signal_number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal_number, &action, nullptr);
  }
}

TerminationSignalsHeld::TerminationSignalsHeld() {
  const sigset_t held = termination_set();
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

TerminationSignalsHeld::~TerminationSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace pinstall
