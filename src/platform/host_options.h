// The host options of pinstall: words starting with "--", which a DOS
// command line never uses, taken off the argument list before the
// installer sees it.
#pragma once

#include <cstdio>

namespace pinstall {

enum class HostOptionsResult { run, help_shown, refused };

// Applies --drive X=DIR and --help, and compacts `arguments` to the DOS
// command line (argument 0 kept). `argument_count` is updated.
HostOptionsResult take_host_options(int& argument_count, char** arguments, std::FILE* messages);

}  // namespace pinstall
