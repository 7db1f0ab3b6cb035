// The file the running process was started from, as the host names it.
#pragma once

namespace pinstall {

// The full path of the running executable, or nullptr when the host cannot
// tell. The text lives for the whole run.
const char* own_program_path();

}  // namespace pinstall
