// The installer's main operation: decides where the archive lies, reads its
// header, takes the option word, runs the installation and ends the run.
#pragma once

namespace pinstall {

// `own_program_file` is the file the process runs from (the host's
// executable); argument 0 is the program's name as typed.
[[noreturn]] void run_installer(int argument_count, const char* const* arguments,
                                const char* own_program_file);

}  // namespace pinstall
