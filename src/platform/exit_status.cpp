// The DOS exit status, or the Unix one that --unix-status asks for.
#include "platform/exit_status.h"

namespace pinstall {

namespace {

struct UnixStatus {
  RunEnd end;
  int status;
};

constexpr UnixStatus UNIX_STATUSES[] = {
    {RunEnd::completed, 0},
    {RunEnd::information_shown, 0},
    {RunEnd::fatal_error, 1},
    {RunEnd::refused_command_line, 2},
    {RunEnd::aborted, 3},
};

bool unix_exit_status = false;

}  // namespace

void use_unix_exit_status(bool enabled) { unix_exit_status = enabled; }

int host_exit_status(std::uint8_t dos_status, RunEnd end) {
  if (!unix_exit_status) return dos_status;
  for (const UnixStatus& entry : UNIX_STATUSES)
    if (entry.end == end) return entry.status;
  return 1;  // an end without a status of its own is no success
}

}  // namespace pinstall
