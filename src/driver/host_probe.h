// The end of every run: the host probe that sets the exit status after a
// completed installation, and the one exit path.
#pragma once

#include <cstdint>

namespace pinstall {

std::uint8_t probe_host_environment();  // 31, 30 or 1
[[noreturn]] void exit_installer();

}  // namespace pinstall
