#include "platform/host_options.h"

#include <cstring>

#include "platform/drive_map.h"

namespace pinstall {

namespace {

constexpr const char* HOST_USAGE =
    "Usage: pinstall [--drive X=DIR]... [ARCHIVE] [/VER | /? | /AUTO [PLACE]]\n"
    "       pinstall --help\n"
    "\n"
    "Installs a DOS product from a PELLARC archive, with the installer's own\n"
    "80 x 25 dialogue. The command line is the DOS one; its words are compared\n"
    "without regard to letter case:\n"
    "\n"
    "  ARCHIVE        the archive: a .PLC file, a DOS self-extracting .EXE or a\n"
    "                 host self-extracting file; not given when pinstall itself\n"
    "                 carries the archive (a copy of pinstall with an archive\n"
    "                 appended, called NAME.run)\n"
    "  /VER           show the product's (or the installer's) version\n"
    "  /?             show the product's help (or the installer's syntax)\n"
    "  /AUTO [PLACE]  install without questions; PLACE is a drive (D or D:),\n"
    "                 a drive and directory (D:\\GAMES\\APP) or a directory\n"
    "                 on drive C (\\GAMES\\APP)\n"
    "The version and help screens are written to standard output.\n"
    "\n"
    "An archive cut into volumes continues in files beside the first one,\n"
    "named like it with .002, .003, ... in place of its last three characters\n"
    "(GAME.PLC, GAME.002; SETUP.run, SETUP.002). When the next one is missing\n"
    "the installer asks for the next disk.\n"
    "\n"
    "Host options (taken off before the DOS command line is read):\n"
    "  --drive X=DIR  drive X is the host directory DIR (may be repeated)\n"
    "  --help         this text\n"
    "\n"
    "Drives: C: is the current directory unless --drive C=DIR says otherwise;\n"
    "any other letter is a drive that does not exist until it is mapped.\n"
    "Names are matched without regard to letter case; nothing is written\n"
    "outside a drive's directory.\n"
    "\n"
    "Terminal: the dialogue is drawn at the terminal's top left and stays there\n"
    "when the program ends; keys answer the prompts. Without a terminal every\n"
    "finished dialogue line is written once, as plain text, to standard error,\n"
    "and the keys are read from standard input, one byte each; at its end\n"
    "every prompt is answered with ESC, which ends the run.\n"
    "\n"
    "Exit status (as DOS batch files read it):\n"
    "  0    the run ended early: information shown, aborted, or an error\n"
    "  1    installation completed\n"
    "  30   installation completed under Windows 3.0 or enhanced mode\n"
    "  31   installation completed under Windows 3.1 or later\n"
    "Test for success with \"status is not 0\".\n";

bool apply_drive_option(const char* value, std::FILE* messages) {
  const bool well_formed = value != nullptr && value[0] != '\0' && value[1] == '=' && value[2] != '\0';
  if (well_formed && map_drive(value[0], value + 2)) return true;
  std::fprintf(messages, "pinstall: --drive wants X=DIR with an existing directory, not '%s'\n",
               value != nullptr ? value : "");
  return false;
}

}  // namespace

HostOptionsResult take_host_options(int& argument_count, char** arguments, std::FILE* messages) {
  int kept = argument_count > 0 ? 1 : 0;
  for (int index = 1; index < argument_count; ++index) {
    const char* argument = arguments[index];
    if (std::strncmp(argument, "--", 2) != 0) {
      arguments[kept++] = arguments[index];
      continue;
    }
    if (std::strcmp(argument, "--help") == 0) {
      std::fputs(HOST_USAGE, stdout);
      return HostOptionsResult::help_shown;
    }
    if (std::strcmp(argument, "--drive") == 0) {
      if (!apply_drive_option(index + 1 < argument_count ? arguments[++index] : nullptr, messages))
        return HostOptionsResult::refused;
    } else if (std::strncmp(argument, "--drive=", 8) == 0) {
      if (!apply_drive_option(argument + 8, messages)) return HostOptionsResult::refused;
    } else {
      std::fprintf(messages, "pinstall: unknown option '%s' (see pinstall --help)\n", argument);
      return HostOptionsResult::refused;
    }
  }
  argument_count = kept;
  arguments[kept] = nullptr;
  return HostOptionsResult::run;
}

}  // namespace pinstall
