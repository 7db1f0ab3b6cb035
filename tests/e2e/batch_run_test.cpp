// The installer run by a script, with no terminal at all: the dialogue as a
// plain transcript on standard error, information screens as plain text on
// standard output, keys from standard input, and the host usage text.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "child_process.h"
#include "e2e_fixture.h"
#include "support/install_fixture.h"

namespace e2e {
namespace {

const char* const TRANSCRIPT_TITLE =
    "Star Pilot\n"
    "version 2.10\n"
    "From Orbital Games Ltd.\n"
    "The Space Flight Simulator\n"
    "Copyright (C) 1993 Orbital Games\n";
const char* const TRANSCRIPT_DIALOGUE =
    "This installation procedure will create a new directory\n"
    "named \\STARPLT on your disk and will\n"
    "install Star Pilot into this directory.\n"
    "Press the SPACE BAR to continue, or ESC to abort.\n";
const char* const TRANSCRIPT_INSTALLATION =
    "Installing Star Pilot to C:\\STARPLT.\n"
    "Type PILOT to start the game.\n"
    "Read README.TXT first.\n"
    "Installed    43025 bytes of    43025.\n"
    "Finished installing Star Pilot.\n";

// Plain text: UTF-8 and line feeds, no other control byte.
::testing::AssertionResult plain_text(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\n')
      return ::testing::AssertionFailure() << "control byte " << int{byte} << " at " << i;
    if (byte == 0x7F) return ::testing::AssertionFailure() << "DEL at " << i;
  }
  return ::testing::AssertionSuccess();
}

class BatchRunTest : public EndToEndTest {
 protected:
  BatchRunTest() { write_archive(blueprint, "GAME.PLC"); }

  ChildRun run_pinstall(const std::vector<std::string>& arguments, std::optional<std::string> keys = std::nullopt) {
    std::vector<std::string> argv{"./pinstall", "--drive", "C=" + drive_c().string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_child("./pinstall", argv, {std::move(keys), scratch.path()});
  }

  void expect_sample_installed() {
    for (std::size_t i = 0; i < blueprint.entries.size(); ++i) {
      const pellarc::EntrySpec& entry = blueprint.entries[i];
      expect_file(drive_c() / "STARPLT" / entry.subdirectory_1 / entry.name, entry.data);
    }
  }

  pellarc::ArchiveSpec blueprint = test_support::sample_product();
};

TEST_F(BatchRunTest, UnattendedRunWritesAReadableTranscript) {
  const ChildRun run = run_pinstall({"GAME.PLC", "/AUTO"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.errors, std::string(TRANSCRIPT_TITLE) + TRANSCRIPT_INSTALLATION);
  EXPECT_EQ(run.output, "");
  expect_sample_installed();
}

TEST_F(BatchRunTest, VersionScreenSentToAFileIsPlainText) {
  const ChildRun run = run_pinstall({"GAME.PLC", "/ver"});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(run.output.starts_with("Star Pilot version 2.10  (Rev B)  [SP210]\nFrom Orbital Games Ltd.\n"))
      << run.output;
  EXPECT_TRUE(plain_text(run.output));
  EXPECT_EQ(run.errors, "");
}

TEST_F(BatchRunTest, KeysFromAPipeAnswerThePromptsAndTheirEndAborts) {
  struct Case {
    const char* keys;
    int status;
    std::string transcript_end;
  };
  const std::string aborted = "Installation aborted by user.\nTo try again, type:  ./pinstall GAME.PLC\n";
  const Case cases[] = {
      {" cy", 1,
       std::string(TRANSCRIPT_DIALOGUE) +
           "To which drive do you wish to install it?\n"
           "Press drive letter (C, D, E, F,...) or ESC to abort.\n"
           "About to start installing to C:\\STARPLT.\n"
           "Do you want to do this now?\n"
           "(Press Y for Yes or N for No.)\n" +
           TRANSCRIPT_INSTALLATION + "To run Star Pilot now, type:   PILOT\n"},
      {" c", 0, "(Press Y for Yes or N for No.)\n" + aborted},
      {"", 0, TRANSCRIPT_DIALOGUE + aborted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("keys '") + c.keys + "'");
    std::filesystem::remove_all(drive_c() / "STARPLT");
    const ChildRun run = run_pinstall({"GAME.PLC"}, c.keys);
    ASSERT_FALSE(run.timed_out) << "a prompt waited for ever";
    EXPECT_EQ(run.status, c.status);
    EXPECT_TRUE(run.errors.starts_with(TRANSCRIPT_TITLE)) << run.errors;
    EXPECT_TRUE(run.errors.ends_with(c.transcript_end)) << run.errors;
    EXPECT_TRUE(plain_text(run.errors));
    EXPECT_EQ(run.output, "");
    if (c.status == 1) expect_sample_installed();
  }
}

// The program's name and the archive argument appear as the user typed
// them, in the rerun line and on the syntax screen; a character that the
// console's code page lacks shows as '?', and a final ".EXE" goes.
TEST_F(BatchRunTest, TheProgramIsShownAsTyped) {
  struct Case {
    const char* program;
    const char* in_syntax;
    const char* in_rerun_line;
  };
  const Case cases[] = {
      {"./üni/pinstall", "./üni/pinstall", "./üni/pinstall"},
      {"./日本/pinstall", "./??" "/pinstall", "./??" "/pinstall"},  // split: "??/" reads as a trigraph
      {"./ÜNI/SETUP.EXE", "./ÜNI/SETUP.EXE", "./ÜNI/SETUP"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    const std::filesystem::path program = scratch.path() / c.program;
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::create_symlink(pinstall_binary(), program);
    const ChildSetup setup{std::nullopt, scratch.path()};
    const ChildRun failed = run_child(c.program, {c.program, "GÄME.PLC", "/AUTO"}, setup);
    EXPECT_EQ(failed.status, 0);
    EXPECT_TRUE(failed.errors.ends_with(std::string("To try again, type:  ") + c.in_rerun_line + " GÄME.PLC\n"))
        << failed.errors;
    const ChildRun syntax = run_child(c.program, {c.program}, setup);
    EXPECT_NE(syntax.output.find(std::string("Syntax:  ") + c.in_syntax + " filename\n"), std::string::npos)
        << syntax.output;
  }
}

TEST_F(BatchRunTest, HelpExplainsTheCommandLineDrivesAndExitStatuses) {
  const ChildRun run = run_child("./pinstall", {"./pinstall", "--help"}, {std::nullopt, scratch.path()});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.errors, "");
  for (const char* word : {"/VER", "/?", "/AUTO", "--drive X=DIR", "--drive X=IMAGE", "--dosbox-conf FILE", "--help",
                           "-h", "--version", "--unix-status", "  --  ", "drive", "standard error", "standard input", ".002", "Exit status", "  0 ",
                           "  1 ", "  2 ", "  3 ", "  30 ", "  31 "})
    EXPECT_NE(run.output.find(word), std::string::npos) << "no '" << word << "' in:\n" << run.output;
  EXPECT_TRUE(plain_text(run.output));
}

// Each way a run ends, in the DOS statuses and with --unix-status, which
// scripts test for 0 as success.
TEST_F(BatchRunTest, UnixStatusTellsSuccessFromEachKindOfFailure) {
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::optional<std::string> keys;
    int dos_status;
    int unix_status;
  };
  const Case cases[] = {
      {"completed", {"GAME.PLC", "/AUTO"}, {}, 1, 0},
      {"information screen", {"GAME.PLC", "/VER"}, {}, 0, 0},
      {"syntax screen", {}, {}, 0, 0},
      {"aborted", {"GAME.PLC"}, "\x1b", 0, 3},
      {"fatal error", {"MISSING.PLC", "/AUTO"}, {}, 0, 1},
      {"unknown host option", {"--frob", "GAME.PLC"}, {}, 0, 2},
      {"--drive without a directory", {"--drive", "Q=", "GAME.PLC"}, {}, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool unix_status : {false, true}) {
      std::filesystem::remove_all(drive_c() / "STARPLT");
      std::vector<std::string> arguments = c.arguments;
      // Anywhere among the host options, even behind one that is refused.
      if (unix_status) arguments.push_back("--unix-status");
      const ChildRun run = run_pinstall(arguments, c.keys);
      ASSERT_FALSE(run.timed_out);
      EXPECT_EQ(run.status, unix_status ? c.unix_status : c.dos_status) << "--unix-status " << unix_status;
    }
  }
}

TEST_F(BatchRunTest, VersionHelpAndTheEndOfTheHostOptions) {
  const ChildRun version = run_pinstall({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "pinstall 1.71 (Rev 2)\n");
  EXPECT_EQ(version.errors, "");

  const ChildRun help = run_pinstall({"GAME.PLC", "-h"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output, run_pinstall({"--help"}).output);
  EXPECT_TRUE(help.output.starts_with("Usage: pinstall")) << help.output;

  // Behind "--" every word is the DOS command line's, a name beginning
  // with "--" or "-h" too.
  write_archive(blueprint, "--GAME.PLC");
  const ChildRun dashes = run_pinstall({"--unix-status", "--", "--GAME.PLC", "/AUTO"});
  EXPECT_EQ(dashes.status, 0) << dashes.errors;
  expect_sample_installed();
  const ChildRun after_end = run_pinstall({"--", "-h", "/VER"});
  EXPECT_EQ(after_end.status, 0);
  EXPECT_NE(after_end.errors.find("error #1 at position 15"), std::string::npos) << after_end.errors;
  EXPECT_EQ(run_pinstall({"--", "--help"}).output, "");
}

}  // namespace
}  // namespace e2e
