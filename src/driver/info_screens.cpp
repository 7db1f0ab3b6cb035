// The information screens: the installer's version and syntax, and the
// product's version and help. Each writes to standard output (so it can be
// redirected) and ends the run with status 0.
#include "driver/info_screens.h"

#include "common/installer_state.h"
#include "driver/host_probe.h"
#include "platform/console.h"
#include "platform/disk_files.h"
#include "platform/host_names.h"

namespace pinstall {

namespace {

// The installer's own copyright notice and credits.
constexpr const char* INSTALLER_COPYRIGHT = "Product Installer copyright (C) 2026 the pinstall developers.\n";
// Printed only at the foot of show_product_version, after the install-directory and run-command
// lines.
constexpr const char* CREDIT_LINES =
    "Installer programmed by the pinstall developers,\n"
    "after the DOS product installer it re-creates.\n";

void print_installer_copyright() {
  print_stdout("%s", INSTALLER_COPYRIGHT);
  print_stdout("\n");
}

// The product screens run after the archive header has been read, so the archive stream may be
// open; it is closed and the pointer cleared before the common exit path. The installer screens
// come before any archive is opened and call exit_installer directly.
[[noreturn]] void close_archive_and_exit() {
  if (state.archive_file != nullptr) {
    close_stream(state.archive_file);
    state.archive_file = nullptr;
  }
  exit_installer(RunEnd::information_shown);
}

}  // namespace

void show_installer_version() {
  clear_window();
  print_stdout("\nProduct Installer version %s  (Rev %s)\n", INSTALLER_VERSION, INSTALLER_REVISION);
  print_installer_copyright();
  exit_installer(RunEnd::information_shown);
}

void show_syntax() {
  clear_window();
  print_stdout("\nQuillfen Publishing's Product Installer version %s\n", INSTALLER_VERSION);
  print_installer_copyright();
  // At this point state.archive_path still holds argument 0, copied before any archive is located.
  // It is converted from host text to code page 437 and cut to HOST_PATH_SIZE.
  char program[HOST_PATH_SIZE];  // the program's path as typed, in the console's code page
  host_text_to_dos(state.archive_path.data(), program, sizeof program, DOS_STAND_IN);
  print_stdout("Syntax:  %s filename\n", program);
  print_stdout(" where 'filename' is name of PELLARC-type archive file,\n");
  print_stdout(" either an .PLC file or a self-extracting PELLARC .EXE file.\n");
  exit_installer(RunEnd::information_shown);
}

void show_product_version() {
  const ProductInfo& product = state.product;
  clear_window();
  // Each product line appears only when its field is non-empty. The bracketed code comes from
  // state.notes and is shown only when product_code_mode is nonzero.
  if (!product.product_name.empty()) {
    print_stdout("%s version %s  (Rev %s)", product.product_name.c_str(), product.product_version.c_str(),
                 product.product_revision.c_str());
    if (product.product_code_mode != 0) print_stdout("  [%s]", state.notes.product_code.c_str());
    print_stdout("\n");
  }
  if (!product.publisher.empty()) print_stdout("From %s\n", product.publisher.c_str());
  if (!product.subtitle.empty()) print_stdout("%s\n", product.subtitle.c_str());
  print_stdout("\n");
  // A nonzero archive_start means the archive does not begin at the start of its file, so the
  // self-extracting note is shown.
  if (state.archive_start != 0) {
    print_stdout("This is a self-extracting archive designed to install a product.\n");
    print_stdout("Type its name with no parameters to run the install procedure.\n\n");
  }
  if (!product.copyright_holder.empty()) {
    print_stdout("%s copyright %s %s\n", product.product_name.c_str(), product.copyright_year.c_str(),
                 product.copyright_holder.c_str());
    print_installer_copyright();
  }
  // These two version lines are printed even when the archiver fields are empty.
  print_stdout("Archived using PELLARC version %s  (Rev %s)\n", product.archiver_version.c_str(),
               product.archiver_revision.c_str());
  print_stdout("Product Installer version %s  (Rev %s)\n\n", INSTALLER_VERSION, INSTALLER_REVISION);
  if (!product.install_directory.empty())
    print_stdout(" Will install into directory:  %s\n", product.install_directory.c_str());
  if (!product.run_command.empty())
    print_stdout(" Installed program runs with:  %s\n", product.run_command.c_str());
  print_stdout("\n%s", CREDIT_LINES);
  print_stdout("\n\n");
  close_archive_and_exit();
}

// Unlike show_product_version, this screen prints name and version with no test for empty fields.
void show_product_help() {
  const ProductInfo& product = state.product;
  clear_window();
  print_stdout("Self-installer for %s, version %s\n", product.product_name.c_str(),
               product.product_version.c_str());
  print_stdout("\n /VER for version info\n");
  print_stdout(" Run with no parameters to start installation.\n");
  close_archive_and_exit();
}

}  // namespace pinstall
