// Host self-extracting installers: a copy of pinstall with an archive
// appended runs from its own file, its later volumes carry its name, and
// the command shown for a rerun is the one the user typed.
#include <gtest/gtest.h>

#include "child_process.h"
#include "e2e_fixture.h"
#include "support/install_fixture.h"

namespace e2e {
namespace {

// Each test starts from the bytes of the pinstall binary, the sample product's spec and the
// archive built from that spec; the members are initialised in declaration order, so blueprint is
// ready before archive is built from it.
class SelfExtractingTest : public EndToEndTest {
 protected:
  SelfExtractingTest() : installer(test_support::read_file(pinstall_binary())) {}

  // Writes a program file into the scratch directory, executable.
  void write_program(const std::string& name, const pellarc::Bytes& bytes) {
    write_file(name, bytes);
    // The child is started by path, so the copy written by write_file needs its owner execute bit
    // added.
    std::filesystem::permissions(scratch / name, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
  }

  // Runs ./`program` from the scratch directory with `typed` as argument 0,
  // drive C mapped, standard input empty.
  ChildRun run_program(const std::string& program, const std::string& typed,
                       const std::vector<std::string>& arguments) {
    // Argument 0 is `typed` rather than the path that is run, so a test can see what the installer
    // makes of the name as typed; the drive mapping comes before the test's own arguments.
    std::vector<std::string> argv{typed, "--drive", "C=" + drive_c().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_child("./" + program, argv, {std::nullopt, scratch.path()});
  }

  void expect_sample_installed() {
    for (const pellarc::EntrySpec& entry : blueprint.entries)
      expect_file(drive_c() / "STARPLT" / entry.subdirectory_1 / entry.name, entry.data);
  }

  const pellarc::Bytes installer;
  const pellarc::ArchiveSpec blueprint = test_support::sample_product();
  const pellarc::Bytes archive = pellarc::build_archive(blueprint);
};

TEST_F(SelfExtractingTest, AnAppendedArchiveMakesTheProgramSelfExtracting) {
  // Three files: the installer with the archive appended, the installer alone, and the archive
  // alone.
  write_program("STAR.run", pellarc::self_extracting(installer, archive));
  write_program("PLAIN.run", installer);
  write_file("GAME.PLC", archive);
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    const char* first_lines;
  };
  // Self-extracting, /VER shows the product's version; the plain installer shows its own version
  // after an empty line, unless it is given GAME.PLC, and then it shows the product's.
  const Case cases[] = {
      {"STAR.run", {"/VER"}, "Star Pilot version 2.10  (Rev B)  [SP210]\n"},
      {"PLAIN.run", {"/VER"}, "\nProduct Installer version 1.71  (Rev 2)\n"},
      {"PLAIN.run", {"GAME.PLC", "/VER"}, "Star Pilot version 2.10  (Rev B)  [SP210]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const ChildRun run = run_program(c.program, std::string("./") + c.program, c.arguments);
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.output.starts_with(c.first_lines)) << run.output;
  }

  const ChildRun installation = run_program("STAR.run", "./STAR.run", {"/AUTO"});
  // A finished installation ends with status 1 here, and its closing message goes to standard
  // error.
  EXPECT_EQ(installation.status, 1) << installation.errors;
  EXPECT_TRUE(installation.errors.ends_with("Finished installing Star Pilot.\n")) << installation.errors;
  expect_sample_installed();
}

TEST_F(SelfExtractingTest, LaterVolumesAreNamedAfterTheProgramFile) {
  pellarc::VolumeCut cut;
  cut.image = installer;
  // One length for the first file, the installer plus half the archive, so the cut gives two
  // volumes and the rest of the archive goes to the second.
  cut.file_lengths = {installer.size() + archive.size() / 2};
  const std::vector<std::filesystem::path> files =
      pellarc::write_volumes(scratch / "STAR.run", pellarc::cut_volumes(archive, cut));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[1].filename(), "STAR.002");
  // Only the first volume is run, so only it needs the execute bit.
  std::filesystem::permissions(files[0], std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

  const ChildRun run = run_program("STAR.run", "./STAR.run", {"/AUTO"});
  EXPECT_EQ(run.status, 1) << run.errors;
  // The second volume, STAR.002, sits beside the program, so the installer must find it under that
  // name without asking.
  EXPECT_EQ(run.errors.find("Insert disk"), std::string::npos) << "both volumes are at hand";
  expect_sample_installed();
}

TEST_F(SelfExtractingTest, RerunCommandIsArgumentZeroAsTypedLessAFinalExe) {
  // Two copies whose names differ only in case, so that a final ".EXE" is checked in both cases.
  write_program("SETUP.EXE", installer);
  write_program("setup.exe", installer);
  pellarc::VolumeCut cut;
  cut.image = installer;
  cut.file_lengths = {installer.size() + archive.size() / 2};
  // Only the first volume is written, so every case stops for want of a file and prints the rerun
  // line.
  write_program("STAR.run", pellarc::cut_volumes(archive, cut)[0]);  // its second volume is missing

  struct Case {
    const char* program;
    const char* typed;
    std::vector<std::string> arguments;
    const char* rerun;
  };
  // For example, "SETUP.EXE" typed gives "SETUP" and "./setup.exe" gives "./setup", while
  // "./STAR.run" stays whole; the archive argument follows in the rerun line, but /AUTO does not.
  const Case cases[] = {
      {"SETUP.EXE", "SETUP.EXE", {"MISSING.PLC"}, "SETUP MISSING.PLC"},
      {"setup.exe", "./setup.exe", {"MISSING.PLC"}, "./setup MISSING.PLC"},
      {"STAR.run", "./STAR.run", {"/AUTO"}, "./STAR.run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const ChildRun run = run_program(c.program, c.typed, c.arguments);
    ASSERT_FALSE(run.timed_out);
    // These stopped runs end with status 0, unlike the 1 of a finished installation.
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.errors.ends_with(std::string("To try again, type:  ") + c.rerun + "\n")) << run.errors;
  }
}

}  // namespace
}  // namespace e2e
