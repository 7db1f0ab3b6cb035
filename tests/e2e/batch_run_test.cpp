// The installer run by a script, with no terminal at all: the dialogue as a
// plain transcript on standard error, information screens as plain text on
// standard output, keys from standard input, and the host usage text.
#include <gtest/gtest.h>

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
  for (const char* word : {"/VER", "/?", "/AUTO", "--drive X=DIR", "--help", "drive", "standard error",
                           "standard input", ".002", "Exit status", "  0 ", "  1 ", "  30 ", "  31 "})
    EXPECT_NE(run.output.find(word), std::string::npos) << "no '" << word << "' in:\n" << run.output;
  EXPECT_TRUE(plain_text(run.output));
}

}  // namespace
}  // namespace e2e
