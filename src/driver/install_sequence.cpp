// The installation proper: paints the title band and the dialogue area,
// holds the introduction, drive and confirmation dialogue (not in
// unattended mode), tests the free space, prepares the destination and
// installs every entry, verifying each file's checksum.
#include "driver/install_sequence.h"

#include "archive/archive_reader.h"
#include "common/installer_state.h"
#include "destination/destination_directory.h"
#include "destination/free_space.h"
#include "dialogue/fatal_error.h"
#include "dialogue/messages.h"
#include "extract/entry_extraction.h"
#include "platform/console.h"
#include "platform/write_confinement.h"

namespace pinstall {

namespace {

// The dialogue window runs from row H + 1 down to here; exit_installer clears from this row to the
// bottom.
constexpr int DIALOGUE_BOTTOM_ROW = 23;
constexpr int BAND_BASE_HEIGHT = 6;        // H = 6 + A
// The window starts at screen row 7 + A, and this row is relative to it. With A = -2, the window
// top is row 5 and the cursor row 7, which is screen row 11.
constexpr int INTRODUCTION_WINDOW_ROW = 5;  // minus A: screen row 11 always
constexpr int PROMPT_WINDOW_ROW = 6;

// The band adjustment A: one row less or more for each optional title line.
int band_adjustment() {
  const ProductInfo& product = state.product;
  int adjustment = 0;
  if (product.hide_copyright != 0) --adjustment;
  if (!product.publisher.empty()) ++adjustment;
  if (product.subtitle.empty()) --adjustment;
  if (product.product_version.empty()) --adjustment;
  return adjustment;
}

// The band is painted red over rows 1 to H and the rest blue. The title lines are then printed
// with a full-screen window in band colours, starting one row down.
void paint_title_band(int band_height) {
  const ProductInfo& product = state.product;
  set_window(1, 1, SCREEN_COLUMNS, band_height);
  set_text_colour(YELLOW);
  set_background(RED);
  clear_window();
  set_window(1, band_height + 1, SCREEN_COLUMNS, SCREEN_ROWS);
  set_text_colour(WHITE);
  set_background(BLUE);
  clear_window();
  set_window(1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  set_text_colour(YELLOW);
  set_background(RED);
  console_print("\n");

  print_centered("%s", product.product_name.c_str());
  if (!product.product_version.empty()) print_centered("version %s", product.product_version.c_str());
  if (!product.publisher.empty()) print_centered("From %s", product.publisher.c_str());
  const bool subtitle_shown = !product.subtitle.empty();
  if (subtitle_shown && product.subtitle_after_copyright == 0) print_centered("%s", product.subtitle.c_str());
  if (product.hide_copyright == 0 && !product.copyright_holder.empty())
    print_centered("Copyright (C) %s %s", product.copyright_year.c_str(), product.copyright_holder.c_str());
  if (subtitle_shown && product.subtitle_after_copyright != 0) print_centered("%s", product.subtitle.c_str());
}

void show_introduction(int adjustment) {
  const char* product_name = state.product.product_name.c_str();
  move_cursor(1, INTRODUCTION_WINDOW_ROW - adjustment);
  const std::size_t length = text_length(state.destination_path);
  // A destination ending in a backslash, such as "C:\", is a place that already exists. Otherwise
  // the new directory is shown from index 2, past the drive and colon: "C:\APP" shows "\APP".
  if (length > 0 && state.destination_path[length - 1] == '\\') {
    print_centered("This installation procedure will place");
    print_centered("%s on your disk.", product_name);
  } else {
    print_centered("This installation procedure will create a new directory");
    print_centered("named %s on your disk and will", state.destination_path.data() + 2);
    print_centered("install %s into this directory.", product_name);
  }
  console_print("\n");
  print_centered("Press the SPACE BAR to continue, or ESC to abort.");
  // Only ESC aborts; any other key continues.
  if (read_key() == KEY_ESCAPE) abort_by_user();
}

void ask_for_drive() {
  clear_window();
  move_cursor(1, PROMPT_WINDOW_ROW);
  print_centered("To which drive do you wish to install it?");
  print_centered("Press drive letter (C, D, E, F,...) or ESC to abort.");
  int key = 0;
  for (;;) {
    key = read_key();
    // Lower-case letters are folded to upper case. Anything but a letter or ESC rings the bell and
    // waits again. A and B are accepted here; test_free_space treats them apart.
    if (key >= 'a' && key <= 'z') key = key - 'a' + 'A';
    if (key == KEY_ESCAPE) abort_by_user();
    if (key >= 'A' && key <= 'Z') break;
    console_print("%c", KEY_BELL);
  }
  state.target_drive = static_cast<char>(key);
  // The chosen letter overwrites the drive in the destination path, so "C:\APP" becomes "D:\APP".
  state.destination_path[0] = state.target_drive;
}

void ask_for_confirmation() {
  clear_window();
  move_cursor(1, PROMPT_WINDOW_ROW);
  print_centered("About to start installing to %s.", state.destination_path.data());
  print_centered("Do you want to do this now?");
  print_centered("(Press Y for Yes or N for No.)");
  // Anything but Y aborts, N included.
  if (read_yes_no_escape() != 'Y') abort_by_user();
}

void test_free_space() {
  if (has_enough_space(state.target_drive) == SPACE_ENOUGH) return;
  // A drive below C, that is A or B, is reported with code 7; any other drive short of space with
  // code 5.
  if (state.target_drive < 'C') report_fatal_error(7, 1);
  report_fatal_error(5, 1);
}

void show_progress_line() {
  // The counter restarts at 0 for this run. The cursor then goes back up onto the printed line at
  // COUNTER_COLUMN, where show_bytes_installed overwrites the count in place.
  state.bytes_installed = 0;
  console_print("\n");
  print_centered("Installed %8li bytes of %8li.", static_cast<long>(static_cast<std::int32_t>(state.bytes_installed)),
                 static_cast<long>(static_cast<std::int32_t>(state.product.total_size)));
  move_cursor(COUNTER_COLUMN, cursor_row() - 1);
}

void install_entries() {
  std::uint8_t header_bytes[ENTRY_HEADER_SIZE];
  std::uint8_t info_bytes[ENTRY_INFO_SIZE];
  // Each entry is read as header, then info, then extracted, in archive order. An entry with
  // unpacked_size 0 skips the checksum test. put_entry_in_place runs only after the test, so a
  // file with a bad checksum never takes the target's name.
  for (std::uint32_t entry = 0; entry < state.header.entry_count; ++entry) {
    read_archive(header_bytes, ENTRY_HEADER_SIZE, 1);
    state.entry_header = parse_entry_header(header_bytes);
    read_archive(info_bytes, ENTRY_INFO_SIZE, 1);
    state.entry_info = parse_entry_info(info_bytes);
    extract_entry();
    if (state.running_crc != state.entry_info.checksum && state.entry_header.unpacked_size != 0)
      report_fatal_error(4, 1);
    put_entry_in_place();
  }
}

}  // namespace

// Uses the same formula as run_install_sequence, so callers get the band height it paints.
int title_band_height() { return BAND_BASE_HEIGHT + band_adjustment(); }

void run_install_sequence() {
  const int adjustment = band_adjustment();
  const int band_height = BAND_BASE_HEIGHT + adjustment;
  paint_title_band(band_height);
  set_text_colour(WHITE);
  set_background(BLUE);
  set_window(1, band_height + 1, SCREEN_COLUMNS, DIALOGUE_BOTTOM_ROW);

  // In unattended mode the dialogue is skipped; the drive and destination are those set up before
  // this call.
  if (state.auto_mode == 0) {
    show_introduction(adjustment);
    ask_for_drive();
    ask_for_confirmation();
  }
  clear_window();
  move_cursor(1, PROMPT_WINDOW_ROW);
  // Space is tested after the drive is final and before the destination is prepared or any entry
  // is written.
  test_free_space();
  prepare_destination();
  // The entries go below the destination and nowhere else.
  confine_writes_below(state.destination_path.data());
  show_progress_line();
  install_entries();

  // The finish message replaces the progress line in the cleared dialogue window.
  clear_window();
  move_cursor(1, PROMPT_WINDOW_ROW);
  print_centered("Finished installing %s.", state.product.product_name.c_str());
}

}  // namespace pinstall
