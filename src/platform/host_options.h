// The host options of pinstall: words starting with "--", which a DOS
// command line never uses, and "-h", taken off the argument list before
// the installer sees it. "--" ends them: every word behind it belongs to
// the DOS command line.
#pragma once

#include <cstdio>

namespace pinstall {

enum class HostAction { run, show_help, show_version, refuse };

struct HostOptions {
  // The first of --help (-h), --version and a refused option decides; a
  // refused option has been named on `messages`.
  HostAction action = HostAction::run;
  bool unix_status = false;  // --unix-status, wherever it stands among them
};

// Applies --drive and --dosbox-conf and compacts `arguments` to the DOS
// command line (argument 0 kept). `argument_count` is updated.
HostOptions take_host_options(int& argument_count, char** arguments, std::FILE* messages);

// The text of --help.
extern const char* const HOST_USAGE;

}  // namespace pinstall
