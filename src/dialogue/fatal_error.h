// The one failure path: clears the dialogue, explains the failure by its
// error class, names the class and position and the support number, shows
// how to run again, and ends the run.
#pragma once

namespace pinstall {

inline constexpr const char* BUILT_IN_SUPPORT_PHONE = "1-800-555-0142";

[[noreturn]] void report_fatal_error(int error_class, int error_position);

}  // namespace pinstall
