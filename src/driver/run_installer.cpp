// The installer's main operation: where the archive lies, which option the
// command line carries, where the product goes, and the end of the run.
#include "driver/run_installer.h"

#include <strings.h>

#include <cstring>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "dialogue/messages.h"
#include "driver/host_probe.h"
#include "driver/info_screens.h"
#include "driver/install_sequence.h"
#include "codec/checksum.h"
#include "platform/console.h"
#include "platform/disk_files.h"
#include "platform/host_names.h"

namespace pinstall {

namespace {

constexpr std::size_t EXE_SUFFIX_LENGTH = 4;

bool word_is(const char* argument, const char* word) { return strcasecmp(argument, word) == 0; }

bool ends_with_exe(const char* path) {
  const std::size_t length = std::strlen(path);
  return length >= EXE_SUFFIX_LENGTH && strcasecmp(path + length - EXE_SUFFIX_LENGTH, ".EXE") == 0;
}

// Copies as much of `text` as fits: the rerun command and the program's
// name are only shown, so a cut is better than no text.
void copy_cut(std::span<char> target, const char* text) {
  std::strncpy(target.data(), text, target.size() - 1);
  target[target.size() - 1] = '\0';
}

void append_cut(std::span<char> target, const char* text) {
  const std::size_t used = text_length(target);
  std::strncat(target.data(), text, target.size() - 1 - used);
}

// What the user typed (host text) as the console shows it: in code page
// 437, a character that it lacks as DOS_STAND_IN; cut to fit.
void append_as_typed(PathText& target, const char* typed) {
  char shown[PATH_TEXT_SIZE];
  host_text_to_dos(typed, shown, sizeof shown, DOS_STAND_IN);
  append_cut(target, shown);
}

// The command that runs the installer again: argument 0 less a final ".EXE".
void set_rerun_command(const char* program) {
  state.rerun_command[0] = '\0';
  append_as_typed(state.rerun_command, program);
  if (ends_with_exe(state.rerun_command.data()))
    state.rerun_command[text_length(state.rerun_command) - EXE_SUFFIX_LENGTH] = '\0';
}

// A destination path that does not fit its buffer cannot be written to.
void append_destination(const char* text) {
  if (!append_text(state.destination_path, text)) report_fatal_error(2, 1);
}

// The archive's install directory, refused (error 1, 3) when one of its
// components begins with a dot: no DOS name does, and on the host such a
// component climbs out of the drive or names a hidden directory.
const char* checked_install_directory() {
  const char* directory = state.product.install_directory.c_str();
  bool component_start = true;
  for (const char* c = directory; *c != '\0'; ++c) {
    if (component_start && *c == '.') report_fatal_error(1, 3);
    component_start = *c == '\\' || *c == '/';
  }
  return directory;
}

char fold_drive_letter(char letter) { return (letter >= 'a' && letter <= 'z') ? static_cast<char>(letter - 32) : letter; }

// "/AUTO" with its optional drive or directory argument.
void set_up_unattended(const char* place) {
  state.auto_mode = 1;
  copy_text(state.destination_path, "C:");
  if (place != nullptr) {
    const std::size_t length = std::strlen(place);
    // An empty place has no second character to test: it is a directory
    // (the current one) on drive C.
    if (length == 1 || (length > 1 && place[1] == ':')) {
      state.target_drive = fold_drive_letter(place[0]);
      append_destination(length > 2 ? place + 2 : checked_install_directory());
    } else {
      append_destination(place);
    }
    const std::size_t destination_length = text_length(state.destination_path);
    if (destination_length > 3 && state.destination_path[destination_length - 1] == '\\')
      state.destination_path[destination_length - 1] = '\0';
  } else {
    state.target_drive = 'C';
    append_destination(checked_install_directory());
  }
  state.destination_path[0] = state.target_drive;
}

// The place after "/AUTO", typed as host text, as the DOS path it names. A
// place that code page 437 cannot spell is no DOS directory, and cannot be
// written to, as a place too long for the destination cannot.
const char* dos_place(const char* typed) {
  static char place[HOST_PATH_SIZE];
  if (!host_text_to_dos(typed, place, sizeof place, DOS_STAND_IN)) report_fatal_error(2, 1);
  return place;
}

// Leaves the user at the installed product and says how to start it.
void show_how_to_run() {
  select_drive(state.target_drive - 64);
  change_directory(state.destination_path.data());
  if (!state.product.run_command.empty())
    print_centered("To run %s now, type:   %s", state.product.product_name.c_str(),
                   state.product.run_command.c_str());
  console_print("\n");
}

}  // namespace

void run_installer(int argument_count, const char* const* arguments, const char* own_program_file) {
  init_crc_table();
  state.progress_callback = show_installed_count;
  state.target_drive = 'C';
  const char* program = argument_count > 0 ? arguments[0] : "";
  copy_cut(state.archive_path, program);
  set_rerun_command(program);

  // A host that cannot name the program file runs it as one without archive.
  if (own_program_file != nullptr) locate_own_archive(own_program_file);
  int option_index = 1;
  if (state.archive_start == state.volume_end) {
    option_index = 2;
    if (argument_count > 1 && word_is(arguments[1], "/VER")) show_installer_version();
    if (argument_count <= 1 || word_is(arguments[1], "/?")) show_syntax();
    append_cut(state.rerun_command, " ");
    append_as_typed(state.rerun_command, arguments[1]);
    if (!copy_text(state.archive_path, arguments[1]))
      report_fatal_error(1, ends_with_exe(arguments[1]) ? 5 : 15);
    locate_archive();
  } else {
    // Later volumes are sought beside the program's own file.
    copy_text(state.archive_path, own_program_file);
  }

  read_archive_header();
  const char* option = argument_count > option_index ? arguments[option_index] : nullptr;
  if (option != nullptr && word_is(option, "/VER")) show_product_version();
  if (option != nullptr && word_is(option, "/?")) show_product_help();
  copy_text(state.destination_path, "C:");
  const bool unattended = option != nullptr && word_is(option, "/AUTO");
  // /AUTO with a place of its own uses no install directory.
  if (!unattended) append_destination(checked_install_directory());
  if (unattended)
    set_up_unattended(argument_count > option_index + 1 ? dos_place(arguments[option_index + 1]) : nullptr);

  clear_window();
  run_install_sequence();
  close_stream(state.archive_file);
  state.archive_file = nullptr;
  if (state.auto_mode == 0) show_how_to_run();

  state.exit_status = probe_host_environment();
  exit_installer(RunEnd::completed);
}

}  // namespace pinstall
