#include "platform/host_options.h"

#include <cstring>

#include "platform/drive_map.h"

namespace pinstall {

const char* const HOST_USAGE =
    "Usage: pinstall [--drive X=DIR]... [--unix-status] [--]\n"
    "                [ARCHIVE] [/VER | /? | /AUTO [PLACE]]\n"
    "       pinstall --help | -h | --version\n"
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
    "  --unix-status  exit statuses as Unix programs give them (see below)\n"
    "  --help, -h     this text\n"
    "  --version      the installer's version\n"
    "  --             ends the host options: the words behind it are the DOS\n"
    "                 command line's, even one that starts with \"--\" or is \"-h\"\n"
    "\n"
    "Drives: C: is the current directory unless --drive C=DIR says otherwise;\n"
    "any other letter is a drive that does not exist until it is mapped.\n"
    "Names are matched without regard to letter case; nothing is written\n"
    "outside a drive's directory.\n"
    "\n"
    "Terminal: the dialogue is drawn at the terminal's top left and stays there\n"
    "when the program ends; keys answer the prompts. A terminal smaller than\n"
    "80 x 25 shows the rows around the prompt. Without a terminal (or with\n"
    "TERM=dumb) every finished dialogue line is written once, as plain text, to\n"
    "standard error; without a terminal the keys are read from standard input,\n"
    "one byte each, and at its end every prompt is answered with ESC, which\n"
    "ends the run.\n"
    "\n"
    "Exit status (as DOS batch files read it):\n"
    "  0    the run ended early: information shown, aborted, or an error\n"
    "  1    installation completed\n"
    "  30   installation completed under Windows 3.0 or enhanced mode\n"
    "  31   installation completed under Windows 3.1 or later\n"
    "Test for success with \"status is not 0\". A run ended by a signal, or a\n"
    "program that could not start, is not 0 either; with --unix-status:\n"
    "  0    installation completed, or information shown\n"
    "  1    an error ended the run\n"
    "  2    the command line was refused (a host option)\n"
    "  3    the user aborted\n";

namespace {

// "--" and the words that start with it, and -h.
bool is_host_word(const char* argument) {
  return std::strncmp(argument, "--", 2) == 0 || std::strcmp(argument, "-h") == 0;
}

bool apply_drive_option(const char* value, std::FILE* messages) {
  const bool well_formed = value != nullptr && value[0] != '\0' && value[1] == '=' && value[2] != '\0';
  if (well_formed && map_drive(value[0], value + 2)) return true;
  std::fprintf(messages, "pinstall: --drive wants X=DIR with an existing directory, not '%s'\n",
               value != nullptr ? value : "");
  return false;
}

// One host option (`index` moves past the value of --drive); what it
// decides, HostAction::run for one that only sets something.
HostAction take_option(int& index, int argument_count, char** arguments, std::FILE* messages) {
  const char* option = arguments[index];
  if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) return HostAction::show_help;
  if (std::strcmp(option, "--version") == 0) return HostAction::show_version;
  if (std::strcmp(option, "--drive") == 0) {
    const char* value = index + 1 < argument_count ? arguments[++index] : nullptr;
    return apply_drive_option(value, messages) ? HostAction::run : HostAction::refuse;
  }
  if (std::strncmp(option, "--drive=", 8) == 0)
    return apply_drive_option(option + 8, messages) ? HostAction::run : HostAction::refuse;
  std::fprintf(messages, "pinstall: unknown option '%s' (see pinstall --help)\n", option);
  return HostAction::refuse;
}

}  // namespace

HostOptions take_host_options(int& argument_count, char** arguments, std::FILE* messages) {
  HostOptions options;
  int kept = argument_count > 0 ? 1 : 0;
  bool host_words_ended = false;
  for (int index = 1; index < argument_count; ++index) {
    char* argument = arguments[index];
    if (host_words_ended || !is_host_word(argument)) {
      arguments[kept++] = argument;
    } else if (std::strcmp(argument, "--") == 0) {
      host_words_ended = true;
    } else if (std::strcmp(argument, "--unix-status") == 0) {
      options.unix_status = true;
    } else if (options.action == HostAction::run) {
      options.action = take_option(index, argument_count, arguments, messages);
    }
    // Once one option has decided, the others are only looked through for
    // --unix-status: a refused command line must end with its status.
  }
  argument_count = kept;
  arguments[kept] = nullptr;
  return options;
}

}  // namespace pinstall
