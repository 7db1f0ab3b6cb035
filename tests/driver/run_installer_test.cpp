// The command line: where the archive lies, which option word is read, and
// where the "/AUTO" argument puts the product.
#include <gtest/gtest.h>

#include "common/installer_state.h"
#include "driver/run_installer.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "support/install_fixture.h"
#include "support/screen_text.h"

using namespace pinstall;
using test_support::centered;
using test_support::screen_line;

namespace {

// SetUp writes the sample product twice: as a named archive, and as a self-extracting program
// behind a 4096-byte stub.
class RunInstaller : public test_support::InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    archive = write_archive(test_support::sample_product());
    embedded_program = write_archive_bytes(
        pellarc::self_extracting(pellarc::elf_stub(4096), pellarc::build_archive(test_support::sample_product())),
        "SETUP.run");
  }

  // What a run showed: which screen, or that it installed.
  std::string outcome(int status) const {
    const std::string& out = captured_stdout();
    // Status 1 is read as an installation before stdout is looked at. The screens are then told
    // apart by prefix, since rfind from position 0 tests only the start.
    if (status == 1) return "installed";
    if (out.rfind("\nQuillfen Publishing's Product Installer", 0) == 0) return "syntax";
    if (out.rfind("\nProduct Installer version 1.71  (Rev 2)", 0) == 0) return "installer version";
    if (out.rfind("Star Pilot version 2.10", 0) == 0) return "product version";
    if (out.rfind("Self-installer for Star Pilot", 0) == 0) return "product help";
    if (screen_line(11) == centered("This installation procedure will create a new directory")) return "interactive";
    // Any other run returns row 11's text so a failure shows what was on the screen.
    return "other: " + screen_line(11);
  }

  // A run whose arguments lie one behind the other in one block, as the
  // kernel lays them out: a read past an argument's end meets the next one.
  int run_laid_out(const std::vector<std::string>& arguments) {
    // The program name comes first and becomes argv[0]. Every argument ends in its own NUL, so an
    // empty argument is a lone NUL between its neighbours.
    std::string block = "C:\\DOWNLOAD\\SETUP.EXE";
    block += '\0';
    for (const std::string& argument : arguments) block += argument + '\0';
    std::vector<const char*> argv;
    // Steps past each NUL. The block ends in one, so the last find returns the final index and +1
    // equals the size, which ends the loop.
    for (std::size_t at = 0; at < block.size(); at = block.find('\0', at) + 1) argv.push_back(block.data() + at);
    // argc is the pointer count without this closing nullptr. The pointers stay valid because the
    // lambda runs while the block is in scope.
    argv.push_back(nullptr);
    return test_support::run_until_exit([&] {
      run_installer(static_cast<int>(argv.size() - 1), argv.data(), no_archive_program.c_str());
    });
  }

  std::string archive;
  std::string embedded_program;
};

}  // namespace

// Embedded cases run the self-extracting program without an archive argument. Option words match
// in any letter case, and arguments after /AUTO's place are ignored.
TEST_F(RunInstaller, ArgumentCases) {
  struct Case {
    bool embedded;
    std::vector<std::string> arguments;
    std::string outcome;
  };
  const std::string plc = "GAME.PLC";
  const Case cases[] = {
      {true, {}, "interactive"},
      {true, {"/VER"}, "product version"},
      {true, {"/?"}, "product help"},
      {true, {"/AUTO"}, "installed"},
      {true, {"/INSTALL"}, "interactive"},
      {false, {}, "syntax"},
      {false, {"/ver"}, "installer version"},
      {false, {"/?"}, "syntax"},
      {false, {plc}, "interactive"},
      {false, {plc, "/Ver"}, "product version"},
      {false, {plc, "/?"}, "product help"},
      {false, {plc, "/auto"}, "installed"},
      {false, {plc, "/AUTO", "C:\\ELSEWHERE", "extra"}, "installed"},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    map_drive('C', drive_c.path().c_str());
    std::vector<std::string> arguments = c.arguments;
    if (!arguments.empty() && arguments[0] == plc) arguments[0] = archive;
    const int status = c.embedded ? run_program(embedded_program, arguments) : run(arguments);
    EXPECT_EQ(outcome(status), c.outcome) << (c.embedded ? "embedded " : "named ")
                                          << (c.arguments.empty() ? "" : c.arguments[0]);
    // Every outcome but an installation must also end with status 0.
    if (c.outcome != "installed") {
      EXPECT_EQ(status, 0);
    }
  }
}

TEST_F(RunInstaller, RerunCommandNamesTheArchiveArgument) {
  EXPECT_EQ(run({archive}), 0);
  // Checks both the stored length and the text, so the command is exactly the program path without
  // .EXE, one space and the archive argument.
  EXPECT_EQ(text_length(state.rerun_command), std::string("C:\\DOWNLOAD\\SETUP ").size() + archive.size());
  EXPECT_EQ(std::string(state.rerun_command.data()), "C:\\DOWNLOAD\\SETUP " + archive);
}

// A trailing backslash is dropped from a directory but kept on a bare root. "GAMES" without a
// leading backslash stays relative as C:GAMES, and no place at all gives C:\STARPLT.
TEST_F(RunInstaller, UnattendedPlaces) {
  struct Case {
    std::vector<std::string> after_auto;  // the place, and what follows it
    char drive;
    std::string destination;
  };
  const Case cases[] = {
      {{}, 'C', "C:\\STARPLT"},
      {{"d"}, 'D', "D:\\STARPLT"},
      {{"E:"}, 'E', "E:\\STARPLT"},
      {{"e:\\TOOLS\\"}, 'E', "E:\\TOOLS"},
      {{"D:\\"}, 'D', "D:\\"},
      {{"\\GAMES\\NEW\\"}, 'C', "C:\\GAMES\\NEW"},
      {{"GAMES"}, 'C', "C:GAMES"},
      {{"7:"}, '7', "7:\\STARPLT"},
      // An empty place is a directory on drive C, whatever follows it.
      {{""}, 'C', "C:"},
      {{"", ":"}, 'C', "C:"},
      {{"", "x"}, 'C', "C:"},
  };
  for (const Case& c : cases) {
    // The place as given, or "none", labels each failure.
    const std::string place = c.after_auto.empty() ? "none" : "'" + c.after_auto[0] + "'";
    test_support::start_fresh_run();
    map_drive('C', drive_c.path().c_str());
    // C, D and E all lead to the same test directory, so any of them has room.
    map_drive('D', drive_c.path().c_str());
    map_drive('E', drive_c.path().c_str());
    // Only the last directory of a path is made; its parent must exist.
    std::filesystem::create_directories(drive_c.path() / "GAMES");
    std::vector<std::string> arguments{archive, "/AUTO"};
    arguments.insert(arguments.end(), c.after_auto.begin(), c.after_auto.end());
    // Laid out in one block, so an empty place is directly followed in memory by the next
    // argument. The expected destinations show that reading stops at its NUL.
    const int status = run_laid_out(arguments);
    EXPECT_EQ(state.target_drive, c.drive) << place;
    EXPECT_EQ(std::string(state.destination_path.data()), c.destination) << place;
    // A digit drive cannot be measured and is below C: class 7.
    EXPECT_EQ(status, c.drive == '7' ? 0 : 1) << place;
  }
}

TEST_F(RunInstaller, ArchiveStartErrors) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error_line;
  };
  // A missing .EXE reports position 5 rather than 15. A directory or a 200-character name fails in
  // the same way as a missing .PLC file.
  const std::string missing = (archives / "MISSING.PLC").string();
  const std::string missing_exe = (archives / "MISSING.EXE").string();
  const std::string not_archive = write_archive_bytes(test_support::bytes_of("not an archive at all"), "JUNK.PLC");
  const Case cases[] = {
      {{"/AUTO"}, "that you encountered error #1 at position 15"},
      {{missing}, "that you encountered error #1 at position 15"},
      {{missing_exe}, "that you encountered error #1 at position 5"},
      {{not_archive}, "that you encountered error #3 at position 1"},
      {{archives.path().string()}, "that you encountered error #1 at position 15"},
      {{std::string(200, 'x')}, "that you encountered error #1 at position 15"},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    // The error row depends on the error class, so all 25 rows are searched for the centered line.
    EXPECT_EQ(run(c.arguments), 0);
    bool shown = false;
    for (int row = 1; row <= 25; ++row) shown = shown || screen_line(row) == centered(c.error_line);
    EXPECT_TRUE(shown) << c.arguments[0] << ": " << c.error_line;
  }
}
