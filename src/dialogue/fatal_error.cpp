// The fatal error report: one screen that explains the failure by its error
// class, names the class and position for the support staff, and ends the run.
#include "dialogue/fatal_error.h"

#include <array>
#include <cstdint>

#include "common/installer_state.h"
#include "dialogue/messages.h"
#include "driver/host_probe.h"
#include "driver/info_screens.h"
#include "platform/console.h"

namespace pinstall {

namespace {

constexpr int REPORT_FIRST_ROW = 4;
// Added to the large-cluster requirement when the space message states how many bytes are needed.
constexpr std::uint32_t LARGE_CLUSTER_RESERVE = 2048;

// The fixed explanation lines of each class; classes 5, 6 and 7 also have
// lines with values, written by their own functions below.
constexpr std::array<const char*, 5> ACCESS_LINES{
    "Unable to access the files to be installed.", "The file may be missing or corrupted."};
constexpr std::array<const char*, 5> WRITE_LINES{
    "Unable to write to your destination drive.",
    "May be a bad disk or you may be out of disk space,",
    "or the disk may have a write-protect tab on it,",
    "or there may be read-only files of the same name",
    "as files being written by this install procedure."};
constexpr std::array<const char*, 5> VERSION_LINES{
    "The files to be installed are missing or an incorrect version.\n",
    "The file may be corrupted."};
constexpr std::array<const char*, 5> INTEGRITY_LINES{
    "An error occurred in checking the integrity of the files.", "The file may be corrupted."};

// Arrays with fewer than five lines have their remaining entries value-initialized to null
// pointers, which this loop skips.
void print_lines(const std::array<const char*, 5>& lines) {
  for (const char* line : lines) {
    if (line != nullptr) print_centered("%s", line);
  }
}

void print_space_lines() {
  print_centered("You selected an invalid drive, or there is insufficient space.");
  // A large-cluster requirement of 500,000 bytes is shown as 502,048; the value is printed with
  // "%li", so it is passed as a long.
  const std::uint32_t needed = state.product.space_needed_large_clusters + LARGE_CLUSTER_RESERVE;
  print_centered("%li bytes are needed to install %s.", static_cast<long>(static_cast<std::int32_t>(needed)),
                 state.product.product_name.c_str());
  print_centered("Try freeing up some space first, then run this again.");
}

void print_alternates_lines() {
  print_centered("All of the alternate directory names for this software");
  print_centered("are already in use.  There may be files remaining from");
  print_centered("previous installations of this software that you should");
  print_centered("clean out before you try to install again.");
  // The shared beginning of every alternate tried: the path less its last character.
  PathText beginning = state.destination_path;
  const std::size_t length = text_length(beginning);
  // An empty path is left as it is.
  if (length > 0) beginning[length - 1] = '\0';
  print_centered("Look in the directories with names beginning with %s.", beginning.data());
}

// The disk a product needs, by its size in kilobytes on small clusters.
struct CapacityLine {
  std::uint32_t above_kilobytes;
  const char* text;
};
// Thresholds run from largest to smallest and the first one exceeded wins, so each product gets at
// most one line; 360 KB or less matches none and prints nothing.
constexpr std::array<CapacityLine, 4> CAPACITY_LINES{{
    {1440, "Even a 1.44 Meg disk isn't big enough for this software.  Use a hard disk."},
    {1200, "A 1.44 Megabyte disk is required to hold this software."},
    {720, "A 1.2 Megabyte or larger disk is required to hold this software."},
    {360, "A 720K or larger disk is required to hold this software."},
}};

void print_diskette_lines() {
  print_centered("There is not enough free space on the disk in drive %c", state.target_drive);
  print_centered("to install this software.  Try using a blank, formatted disk.");
  // Integer division: a requirement of 1,000,000 bytes gives 976 KB, which is not above 1,440 or
  // 1,200 but is above 720, so the 1.2 Megabyte line is shown.
  const std::uint32_t kilobytes = state.product.space_needed_small_clusters / 1024;
  for (const CapacityLine& capacity : CAPACITY_LINES) {
    if (kilobytes > capacity.above_kilobytes) {
      print_centered("%s", capacity.text);
      break;
    }
  }
}

// A class outside 1 to 7 prints no explanation, only the support lines that follow.
void print_class_lines(int error_class) {
  switch (error_class) {
    case 1: print_lines(ACCESS_LINES); break;
    case 2: print_lines(WRITE_LINES); break;
    case 3: print_lines(VERSION_LINES); break;
    case 4: print_lines(INTEGRITY_LINES); break;
    case 5: print_space_lines(); break;
    case 6: print_alternates_lines(); break;
    case 7: print_diskette_lines(); break;
    default: break;
  }
}

}  // namespace

void report_fatal_error(int error_class, int error_position) {
  clear_window();
  move_cursor(1, REPORT_FIRST_ROW);
  print_class_lines(error_class);
  console_print("\n");

  ProductInfo& product = state.product;
  // Writes the built-in number into the product record itself, so the record keeps it after this
  // call.
  if (product.support_phone.empty()) set_text(product.support_phone, BUILT_IN_SUPPORT_PHONE);
  print_centered("If you need help, call %s, and tell them", product.support_phone.c_str());
  print_centered("that you encountered error #%i at position %i", error_class, error_position);
  // With no product name, the report names the installer's own version instead and asks the user
  // to say what they were installing and where it came from.
  if (product.product_name.empty()) {
    print_centered("in the Product Installer routine,");
    print_centered("version %s (Rev %s).  Also, tell them what program", INSTALLER_VERSION, INSTALLER_REVISION);
    print_centered("you were trying to install and where you obtained it.");
  } else {
    print_centered("in the install procedure for %s,", product.product_name.c_str());
    print_centered("version %s (Rev %s).", product.product_version.c_str(), product.product_revision.c_str());
  }
  console_print("\n");
  print_centered("The installation has not been completed due to this error.");
  print_centered("To try again, type:  %s", state.rerun_command.data());
  // report_fatal_error is declared noreturn, so the run has to end in this call.
  exit_installer(RunEnd::fatal_error);
}

}  // namespace pinstall
