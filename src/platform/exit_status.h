// The exit status the host's caller sees. The DOS rule gives 0 for every
// early end and 1, 30 or 31 after a completed installation, so a batch
// file tests "status is not 0" for success; on a host, a run killed by a
// signal or a program the loader could not start then "succeeds" too.
// --unix-status asks for Unix use instead: 0 for success, and a number of
// its own for each kind of failure.
#pragma once

#include <cstdint>

namespace pinstall {

// How a run ended.
enum class RunEnd {
  completed,             // the installation ran to its end
  information_shown,     // a version, help or syntax screen
  fatal_error,           // the error report
  refused_command_line,  // a host option that cannot be applied
  aborted,               // the user pressed ESC or answered N
};

// Off (the DOS rule) at program start.
void use_unix_exit_status(bool enabled);
// The status the process ends with: `dos_status` under the DOS rule, else
// 0 for a completed installation or an information screen, 1 after a
// fatal error, 2 for a refused command line, 3 when the user aborted.
int host_exit_status(std::uint8_t dos_status, RunEnd end);

}  // namespace pinstall
