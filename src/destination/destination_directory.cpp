// The destination directory: created when new; when the name is taken, an
// empty directory or an earlier installation of this product may be
// reused after a question, and a directory with other files is replaced
// by an alternate name ending in '2' to '9'.
#include "destination/destination_directory.h"

#include <cstring>

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "dialogue/fatal_error.h"
#include "dialogue/messages.h"
#include "platform/console.h"
#include "platform/disk_files.h"

namespace pinstall {

namespace {

constexpr int MOST_NAMES_EXAMINED = 5;
constexpr std::size_t SHORT_COMPONENT = 8;  // shorter names get the digit appended
constexpr int PROMPT_WINDOW_ROW = 6;

enum Classification { NO_FILES = -1, OTHER_FILES = 0, THIS_PRODUCT = 1 };

bool ends_with_backslash(const PathText& path) {
  const std::size_t length = text_length(path);
  return length > 0 && path[length - 1] == '\\';
}

// Y to use the existing directory, N for another name, or ESC.
int ask_about_existing(int classification) {
  const char* product_name = state.product.product_name.c_str();
  print_centered("A directory named %s already exists.", state.destination_path.data());
  if (classification == NO_FILES) {
    print_centered("It does not contain any files.");
    print_centered("Do you want to install %s into it?", product_name);
  } else {
    print_centered("It appears to contain a version of %s.", product_name);
    print_centered("Do you want to overwrite it now with this version?");
  }
  print_centered("If you say No, another directory name will be used.");
  print_centered("(Press Y for Yes, N for No, or ESC to abort.)");
  console_print("\n");
  const int answer = read_yes_no_escape();
  clear_window();
  move_cursor(1, PROMPT_WINDOW_ROW);
  return answer;
}

// The first alternate puts '2' behind the last component (or over its last
// character at 8 characters or more); each later one raises that digit.
void next_alternate(bool first) {
  PathText& path = state.destination_path;
  std::size_t length = text_length(path);
  if (first) {
    const char* last_backslash = std::strrchr(path.data(), '\\');
    // A path without a backslash ("C:GAMES") has its component after the colon.
    const std::size_t component_start =
        last_backslash != nullptr ? static_cast<std::size_t>(last_backslash - path.data()) + 1 : 2;
    if (length - component_start < SHORT_COMPONENT) {
      if (!append_text(path, "2")) report_fatal_error(6, 1);
    } else {
      path[length - 1] = '2';
    }
  } else {
    path[length - 1] = static_cast<char>(path[length - 1] + 1);
  }
  length = text_length(path);
  if (path[length - 1] > '9') report_fatal_error(6, 1);
}

void choose_directory() {
  bool first_alternate = true;
  for (;;) {
    const int classification = check_existing_directory(state.destination_path.data());
    int answer = 'N';
    if (classification != OTHER_FILES) answer = state.auto_mode != 0 ? 'Y' : ask_about_existing(classification);
    if (answer == KEY_ESCAPE) abort_by_user();
    if (answer == 'Y') return;
    next_alternate(first_alternate);
    first_alternate = false;
    if (make_directory(state.destination_path.data()) == 0) return;
  }
}

void announce_destination() {
  console_print("\n");
  print_centered("Installing %s to %s.", state.product.product_name.c_str(), state.destination_path.data());
  console_print("\n");
  const std::uint8_t note_lines = state.product.notes_line_count;
  if (note_lines >= 1) print_centered("%s", state.notes.note_line_1.c_str());
  if (note_lines >= 2) print_centered("%s", state.notes.note_line_2.c_str());
  if (note_lines >= 1) console_print("\n");
}

// One line holding the product code, with the CR LF DOS programs expect.
void write_marker_file() {
  PathText marker_path = state.destination_path;
  const bool fits = (ends_with_backslash(marker_path) || append_text(marker_path, "\\")) &&
                    append_text(marker_path, MARKER_FILE_NAME);
  if (!fits) report_fatal_error(2, 21);
  // Staged like an entry's file: a marker of an earlier installation stays
  // whole until the new one is.
  state.output_file = open_staged_stream(marker_path.data());
  if (state.output_file == nullptr) report_fatal_error(2, 21);
  print_stream(state.output_file, "%s\r\n", state.notes.product_code.c_str());
  const int closed = close_stream(state.output_file);
  state.output_file = nullptr;
  if (closed != 0 || put_staged_file_in_place() != 0) report_fatal_error(2, 22);
}

}  // namespace

int check_existing_directory(const char* path) {
  if (state.header.entry_count == 0) return OTHER_FILES;
  PathText pattern{};
  // A path too long to search cannot be judged: it is never reused.
  if (!copy_text(pattern, path) || !append_text(pattern, "\\*.*")) return OTHER_FILES;
  int examined = 0;
  int matches = 0;
  FindResult found{};
  for (int more = find_first(pattern.data(), found); more == 0 && examined < MOST_NAMES_EXAMINED;
       more = find_next(found)) {
    if (found.has_dos_spelling && archive_has_entry(found.name) == 1) ++matches;
    ++examined;
  }
  if (examined == 0) return NO_FILES;
  return (matches * 10) / examined > 5 ? THIS_PRODUCT : OTHER_FILES;
}

void prepare_destination() {
  if (!ends_with_backslash(state.destination_path) && make_directory(state.destination_path.data()) != 0)
    choose_directory();
  announce_destination();
  if (state.product.product_code_mode == 2) write_marker_file();
}

}  // namespace pinstall
