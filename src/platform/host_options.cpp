/*
 * Splits the host's arguments from the DOS command line in one pass. take_host_options copies DOS
 * words down in place and hands each host word to take_option, which applies --drive and
 * --dosbox-conf to the drive map at once. Image files named by --drive are only gathered in an
 * ImageSets; map_image_sets maps them after the pass, so repeated X=IMAGE options for one letter
 * form one set. A --dosbox-conf unmaps every drive and empties the gathered sets, so it replaces
 * what earlier options set and later --drive options change single drives.
 */
#include "platform/host_options.h"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "media/dosbox_config.h"
#include "platform/drive_map.h"
#include "platform/image_source.h"

namespace pinstall {

const char* const HOST_USAGE =
    "Usage: pinstall [--dosbox-conf FILE] [--drive X=DIR | --drive X=IMAGE]...\n"
    "                [--unix-status] [--]\n"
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
    "  --drive X=IMAGE\n"
    "                 drive X is a diskette image (FAT12/FAT16, 160K to 2.88M,\n"
    "                 or any FAT image), read-only; repeated for one letter,\n"
    "                 the images form a set that acts as a diskette changer\n"
    "  --dosbox-conf FILE\n"
    "                 the drives of a DOSBox configuration: the mount and\n"
    "                 imgmount lines of its [autoexec] section replace the\n"
    "                 drive map; --drive options after it change single drives\n"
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
    "Diskette images: a drive mapped to images is a write-protected diskette.\n"
    "When the installer asks for a file (the archive or its next volume) that\n"
    "the image in the drive lacks, the changer inserts the first image of the\n"
    "set that holds it, so /AUTO installs a whole set without a key:\n"
    "  pinstall --drive A=DISK1.IMG --drive A=DISK2.IMG --drive C=~/dos \\\n"
    "           A:INSTALL.EXE /AUTO\n"
    "  pinstall --dosbox-conf ~/.dosbox/dosbox.conf A:INSTALL.EXE\n"
    "When no image holds it, the disk prompt appears and each key but ESC\n"
    "inserts the next image.\n"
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
  // The prefix test catches "--" itself and "--unix-status" too, while "-h" must match whole:
  // "-hx" and a lone "-" stay on the DOS command line.
  return std::strncmp(argument, "--", 2) == 0 || std::strcmp(argument, "-h") == 0;
}

// read_text_file accepts a file of at most this many bytes: one exactly 1 MiB long ends on an
// empty read and passes, one byte more fails.
constexpr std::size_t LARGEST_DOSBOX_CONFIG = 1024 * 1024;

// Folds case so that "c=DIR" and "C=DIR" share one slot: 'c' and 'C' give 2, '1' gives -1.
int letter_index(char letter) {
  const char upper = (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 'a' + 'A') : letter;
  return (upper >= 'A' && upper <= 'Z') ? upper - 'A' : -1;
}

// The image sets being built from --drive X=IMAGE options: a set grows
// while its letter's last mapping came from such an option, and starts
// anew after any other mapping of the letter. The sets still growing at
// the end are mapped then, each once.
struct ImageSets {
  // Indexed by letter_index; a letter's paths are kept in the order its options named them.
  std::array<std::vector<std::string>, 26> paths;
  // True while the letter's last --drive option named an image; only such letters are mapped by
  // map_image_sets.
  std::array<bool, 26> growing{};
};

// One %s, filled by apply_drive_option with the option's value and by map_image_sets with a
// rebuilt "X=IMAGE".
const char* const DRIVE_OPTION_WANTS =
    "pinstall: --drive wants X=DIR with an existing directory or X=IMAGE with an image file, not '%s'\n";

// X=DIR maps a directory, X=IMAGE (a regular file) adds an image to X's set.
bool apply_drive_option(const char* value, ImageSets& sets, std::FILE* messages) {
  // Needs a letter, '=' and a non-empty path, so "C=" and a --drive with no value (nullptr) both
  // fail here.
  const bool well_formed =
      value != nullptr && letter_index(value[0]) >= 0 && value[1] == '=' && value[2] != '\0';
  // A regular file is tried as an image before the value is tried as a directory.
  if (well_formed && is_image_file(value + 2)) {
    const auto index = static_cast<std::size_t>(letter_index(value[0]));
    // A set starts over after any other mapping of the letter: --drive A=D1.IMG --drive A=/tmp
    // --drive A=D2.IMG maps /tmp at once, then A gets the set holding D2.IMG alone when the
    // options end.
    if (!sets.growing[index]) sets.paths[index].clear();
    sets.paths[index].emplace_back(value + 2);
    sets.growing[index] = true;
    return true;
  }
  // The directory is mapped now; clearing the flag drops any images gathered for the letter before
  // it.
  if (well_formed && map_drive(value[0], value + 2)) {
    sets.growing[static_cast<std::size_t>(letter_index(value[0]))] = false;
    return true;
  }
  // A missing value is shown as ''.
  std::fprintf(messages, DRIVE_OPTION_WANTS, value != nullptr ? value : "");
  return false;
}

// Letters go from A to Z and the first set that fails to map ends the loop, leaving the sets of
// later letters unmapped.
bool map_image_sets(const ImageSets& sets, std::FILE* messages) {
  for (std::size_t index = 0; index < sets.growing.size(); ++index) {
    if (!sets.growing[index]) continue;
    const char letter = static_cast<char>('A' + index);
    if (!map_image_drive(letter, sets.paths[index])) {
      // An image that went away since it was named.
      const std::string value = std::string(1, letter) + "=" + sets.paths[index].back();
      std::fprintf(messages, DRIVE_OPTION_WANTS, value.c_str());
      return false;
    }
  }
  return true;
}

// The home directory "~" stands for, as DOSBox takes it.
std::string home_directory() {
  // HOME when it is set and not empty, else the password entry's directory, else "/".
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
  const struct passwd* user = ::getpwuid(::getuid());
  return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
}

// Appends to `text`, which its caller passes empty; false when the file cannot be opened, a read
// fails or the limit is passed.
bool read_text_file(const char* path, std::string& text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[4096];
  std::size_t got = 0;
  // Reads in 4096-byte blocks and stops once the text has grown beyond the limit, so at most one
  // block past it is held.
  while ((got = std::fread(block, 1, sizeof block, file)) > 0 && text.size() <= LARGEST_DOSBOX_CONFIG)
    text.append(block, got);
  const bool read_whole = std::ferror(file) == 0 && text.size() <= LARGEST_DOSBOX_CONFIG;
  std::fclose(file);
  return read_whole;
}

// The drive map becomes the configuration's: its mounted directories and
// image sets, and no other drive.
bool apply_dosbox_config(const char* path, ImageSets& sets, std::FILE* messages) {
  std::string text;
  if (path == nullptr || !read_text_file(path, text)) {
    std::fprintf(messages, "pinstall: --dosbox-conf wants a readable DOSBox configuration, not '%s'\n",
                 path != nullptr ? path : "");
    return false;
  }
  // A working directory that cannot be read is passed on as "".
  char current[PATH_MAX];
  if (::getcwd(current, sizeof current) == nullptr) current[0] = '\0';
  const media::DosboxDriveMap map = media::read_dosbox_drives(text, home_directory(), current);
  // Refused before any drive is unmapped, so the map stays as earlier options left it.
  if (!map.had_autoexec || map.drives.empty()) {
    std::fprintf(messages, "pinstall: %s: %s, so it maps no drive\n", path,
                 map.had_autoexec ? "its [autoexec] section has no mount or imgmount line" : "no [autoexec] section");
    return false;
  }
  // C is unmapped as well: only the configuration's drives exist afterwards.
  for (char letter = 'A'; letter <= 'Z'; ++letter) unmap_drive(letter);
  // Images gathered from earlier --drive options are dropped, so they are not mapped when the
  // options end.
  sets = ImageSets{};
  // Drives are mapped in the configuration's order; a failure returns with the ones before it
  // already mapped, and the command line is then refused.
  for (const media::DosboxDrive& drive : map.drives) {
    const bool mapped = drive.images ? map_image_drive(drive.letter, drive.host_paths)
                                     : map_drive(drive.letter, drive.host_paths.front().c_str());
    if (!mapped) {
      std::fprintf(messages, "pinstall: %s: %s %c: '%s' %s\n", path, drive.images ? "imgmount" : "mount",
                   drive.letter, drive.host_paths.front().c_str(),
                   drive.images ? "(or another image of the set) is no image file" : "is no directory");
      return false;
    }
  }
  return true;
}

// The value of an option given as "--name VALUE" or "--name=VALUE"; nullptr
// when it is missing. `index` moves past a separate value.
const char* option_value(const char* name, int& index, int argument_count, char** arguments) {
  // "--drive=C=DIR" gives "C=DIR"; "--drive C=DIR" gives the next word and moves `index` onto it,
  // so the loop in take_host_options skips it even if it starts with "--".
  const char* option = arguments[index];
  const std::size_t length = std::strlen(name);
  if (option[length] == '=') return option + length + 1;
  return index + 1 < argument_count ? arguments[++index] : nullptr;
}

// The name must end at '\0' or '=': "--drivex" is no --drive and is reported as unknown.
bool is_option(const char* argument, const char* name) {
  const std::size_t length = std::strlen(name);
  return std::strncmp(argument, name, length) == 0 && (argument[length] == '\0' || argument[length] == '=');
}

// One host option (`index` moves past its value); what it decides,
// HostAction::run for one that only sets something.
HostAction take_option(int& index, int argument_count, char** arguments, ImageSets& sets, std::FILE* messages) {
  // Reached only for host words other than "--" and "--unix-status"; a form such as
  // "--unix-status=1" falls through to the unknown option.
  const char* option = arguments[index];
  if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) return HostAction::show_help;
  if (std::strcmp(option, "--version") == 0) return HostAction::show_version;
  if (is_option(option, "--drive")) {
    const char* value = option_value("--drive", index, argument_count, arguments);
    return apply_drive_option(value, sets, messages) ? HostAction::run : HostAction::refuse;
  }
  if (is_option(option, "--dosbox-conf")) {
    const char* value = option_value("--dosbox-conf", index, argument_count, arguments);
    return apply_dosbox_config(value, sets, messages) ? HostAction::run : HostAction::refuse;
  }
  std::fprintf(messages, "pinstall: unknown option '%s' (see pinstall --help)\n", option);
  return HostAction::refuse;
}

}  // namespace

HostOptions take_host_options(int& argument_count, char** arguments, std::FILE* messages) {
  HostOptions options;
  ImageSets sets;
  // argument 0 is kept in place; with no arguments at all nothing is kept.
  int kept = argument_count > 0 ? 1 : 0;
  bool host_words_ended = false;
  for (int index = 1; index < argument_count; ++index) {
    char* argument = arguments[index];
    // After "--" every word, another "--" included, is copied.
    if (host_words_ended || !is_host_word(argument)) {
      arguments[kept++] = argument;
    } else if (std::strcmp(argument, "--") == 0) {
      host_words_ended = true;
    } else if (std::strcmp(argument, "--unix-status") == 0) {
      options.unix_status = true;
    } else if (options.action == HostAction::run) {
      options.action = take_option(index, argument_count, arguments, sets, messages);
    }
    // Once one option has decided, the others are only looked through for
    // --unix-status: a refused command line must end with its status.
  }
  // Sets are mapped only after every option, so a later --dosbox-conf has already emptied what
  // came before it.
  if (options.action == HostAction::run && !map_image_sets(sets, messages)) options.action = HostAction::refuse;
  argument_count = kept;
  // The compacted list ends with a null pointer like the one that ended the original; `kept` never
  // exceeds the original count, so this slot exists.
  arguments[kept] = nullptr;
  return options;
}

}  // namespace pinstall
