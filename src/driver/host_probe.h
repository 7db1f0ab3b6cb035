// The end of every run: the host probe that sets the exit status after a
// completed installation, and the one exit path.
#pragma once

#include <cstdint>

#include "platform/exit_status.h"

namespace pinstall {

std::uint8_t probe_host_environment();  // 31, 30 or 1
// Ends the process with exit_status, as the host hears a run that ended
// so (platform/exit_status.h).
[[noreturn]] void exit_installer(RunEnd end);

}  // namespace pinstall
