// The information screens on standard output.
#include <gtest/gtest.h>

#include "common/installer_state.h"
#include "platform/console.h"
#include "support/install_fixture.h"

using namespace pinstall;

namespace {

class InfoScreens : public test_support::InstallFixture {
 protected:
  // Starts a fresh run on each call so captured_stdout holds only this run's output, and expects
  // /VER with a named archive to exit with 0.
  std::string version_screen(const pellarc::ArchiveSpec& blueprint) {
    test_support::start_fresh_run();
    EXPECT_EQ(run({write_archive(blueprint), "/VER"}), 0);
    return captured_stdout();
  }
};

const char* const PRODUCT_TAIL =
    "Archived using PELLARC version 3.20  (Rev A)\n"
    "Product Installer version 1.71  (Rev 2)\n\n"
    " Will install into directory:  \\STARPLT\n"
    " Installed program runs with:  PILOT\n"
    "\n"
    "Installer programmed by the pinstall developers,\n"
    "after the DOS product installer it re-creates.\n"
    "\n\n";

}  // namespace

TEST_F(InfoScreens, ProductVersionOfANamedArchive) {
  EXPECT_EQ(version_screen(test_support::sample_product()),
            std::string("Star Pilot version 2.10  (Rev B)  [SP210]\n"
                        "From Orbital Games Ltd.\n"
                        "The Space Flight Simulator\n"
                        "\n"
                        "Star Pilot copyright 1993 Orbital Games\n"
                        "Product Installer copyright (C) 2026 the pinstall developers.\n"
                        "\n") +
                PRODUCT_TAIL);
}

TEST_F(InfoScreens, ProductVersionEdgeCases) {
  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  blueprint.product.product_code_mode = 1;
  blueprint.notes.product_code = {};
  // Code mode 1 with an empty code still prints the brackets. The 37 characters are exactly the
  // first line and its newline.
  EXPECT_EQ(version_screen(blueprint).substr(0, 37), "Star Pilot version 2.10  (Rev B)  []\n");

  // No name: no version line and no code, even with the code shown.
  blueprint.product.product_name = {};
  // The first 24 characters are the publisher line and its newline, so the screen now begins with
  // it.
  EXPECT_EQ(version_screen(blueprint).substr(0, 24), "From Orbital Games Ltd.\n");

  // No copyright holder: neither copyright line.
  blueprint = test_support::sample_product();
  blueprint.product.copyright_holder = {};
  EXPECT_EQ(version_screen(blueprint), std::string("Star Pilot version 2.10  (Rev B)  [SP210]\n"
                                              "From Orbital Games Ltd.\n"
                                              "The Space Flight Simulator\n\n") +
                                      PRODUCT_TAIL);
}

TEST_F(InfoScreens, SelfExtractingFileSaysSo) {
  // An ELF stub of 8192 bytes followed by the built archive is run as a program, with /VER as its
  // only argument.
  const std::string program = write_archive_bytes(
      pellarc::self_extracting(pellarc::elf_stub(8192), pellarc::build_archive(test_support::sample_product())),
      "SETUP.run");
  EXPECT_EQ(run_program(program, {"/VER"}), 0);
  EXPECT_NE(captured_stdout().find("\n\nThis is a self-extracting archive designed to install a product.\n"
                                   "Type its name with no parameters to run the install procedure.\n\n"
                                   "Star Pilot copyright"),
            std::string::npos);
}

TEST_F(InfoScreens, HelpSyntaxAndInstallerVersion) {
  // /? after a named archive gives the product's help and not the installer's syntax.
  EXPECT_EQ(run({write_archive(test_support::sample_product()), "/?"}), 0);
  EXPECT_EQ(captured_stdout(),
            "Self-installer for Star Pilot, version 2.10\n"
            "\n /VER for version info\n"
            " Run with no parameters to start installation.\n");

  // Each of the three runs starts fresh so captured_stdout compares only that run's output. With
  // no arguments at all, the syntax screen names the program's path.
  test_support::start_fresh_run();
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(captured_stdout(),
            "\nQuillfen Publishing's Product Installer version 1.71\n"
            "Product Installer copyright (C) 2026 the pinstall developers.\n\n"
            "Syntax:  C:\\DOWNLOAD\\SETUP.EXE filename\n"
            " where 'filename' is name of PELLARC-type archive file,\n"
            " either an .PLC file or a self-extracting PELLARC .EXE file.\n");

  test_support::start_fresh_run();
  EXPECT_EQ(run({"/VER"}), 0);
  EXPECT_EQ(captured_stdout(),
            "\nProduct Installer version 1.71  (Rev 2)\n"
            "Product Installer copyright (C) 2026 the pinstall developers.\n\n");
}
