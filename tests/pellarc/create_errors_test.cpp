// Every input that `pellarc create` refuses: the product file, the input
// tree, the options and the program stub. Each is one clear message that
// names the field or file, a non-zero status, and no archive.
#include <gtest/gtest.h>

#include <functional>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;

// One refused `pellarc create` run. The cases below fill it by position, so the field order is
// label, product, files, options, output_name, expected_message, expected_status. The label
// becomes the test name through label_of, so it must be unique and hold only letters, digits or
// underscores.
struct BadInput {
  const char* label;
  // When empty, the test passes no --product option at all.
  std::string product;               // the product file; empty: none
  // Paths may hold '/' to reach subdirectories, as in "A/B/C/F.TXT". Their contents are always
  // "data", because only the names are under test.
  std::vector<std::string> files;    // below the input directory
  // Placed right after "create". The exact words STUB.EXE, CARRYING.EXE and NOTES.TXT are swapped
  // for paths into the work directory, and every other word passes unchanged.
  std::vector<std::string> options;  // before -o
  // Joined onto the work directory, and every case checks that no file exists there afterwards.
  std::string output_name = "GAME.PLC";
  std::string expected_message;
  // Most refusals end with 1. The two option values that cannot be parsed (UnknownDisketteSize,
  // UnknownMethod) expect 2.
  int expected_status = 1;
};

// Two scratch directories are used so that the product file, the stubs and the output live outside
// the input tree and never become entries themselves.
class CreateErrorsTest : public testing::TestWithParam<BadInput> {
 protected:
  test_support::ScratchDirectory input;
  test_support::ScratchDirectory work;
};

TEST_P(CreateErrorsTest, IsRefusedWithAMessageNamingTheProblem) {
  const BadInput& bad = GetParam();
  // Each listed name gets a file, even one that should be refused, such as "READ ME.TXT", so the
  // refusal comes from pellarc's name check.
  for (const std::string& file : bad.files) put_file(input.path() / file, "data");
  // A case with no files of its own still gets one valid file, so it fails only for the reason it
  // names.
  if (bad.files.empty()) put_file(input.path() / "README.TXT", "data");
  // Stubs the options may name.
  pellarc::write_bytes(work / "STUB.EXE", pellarc::mz_stub(600));
  // CARRYING.EXE is the same stub as STUB.EXE with one zero byte appended. That single byte is
  // what the message "has 1 bytes behind its image" counts.
  pellarc::Bytes carrying = pellarc::mz_stub(600);
  carrying.push_back(0);
  pellarc::write_bytes(work / "CARRYING.EXE", carrying);
  // A plain text file that has no program header, for the NotAStub case.
  put_file(work / "NOTES.TXT", "just text");

  std::vector<std::string> arguments{"create"};
  for (const std::string& option : bad.options) {
    // Only whole-word matches are rewritten, so "--sfx" or "600" in the same list pass through as
    // written.
    const bool names_work_file = option == "STUB.EXE" || option == "CARRYING.EXE" || option == "NOTES.TXT";
    arguments.push_back(names_work_file ? (work / option).string() : option);
  }
  if (!bad.product.empty()) {
    put_file(work / "product.toml", bad.product);
    arguments.insert(arguments.end(), {"--product", (work / "product.toml").string()});
  }
  const fs::path output = work / bad.output_name;
  // The input directory goes last, after the options, --product and -o.
  arguments.insert(arguments.end(), {"-o", output.string(), input.path().string()});

  // All three checks must hold: the status, a message that contains the expected text (stderr is
  // printed when it doesn't), and no output file.
  const RunResult result = run_pellarc(arguments);
  EXPECT_EQ(result.status, bad.expected_status);
  EXPECT_NE(result.err.find(bad.expected_message), std::string::npos) << result.err;
  EXPECT_FALSE(fs::exists(output));
}

// Name generator for the instantiation below. For example, the first case runs as
// Inputs/CreateErrorsTest.TextTooLong.
std::string label_of(const testing::TestParamInfo<BadInput>& info) { return info.param.label; }

// Cases come in the groups marked below. The install_directory cases escape backslashes twice,
// once for C++ and once for TOML, so "\\\\GAMES\\\\APP" reaches pellarc as \GAMES\APP.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CreateErrorsTest,
    testing::Values(
        // The product file.
        BadInput{"TextTooLong",
                 "product_name = \"" + std::string(40, 'x') + "\"",
                 {},
                 {},
                 "GAME.PLC",
                 "product_name is 40 characters long; its field holds at most 39"},
        BadInput{"TextTooLongInCodePage437",
                 "product_code = \"éééééééééé\"",
                 {},
                 {},
                 "GAME.PLC",
                 "product_code is 10 characters long; its field holds at most 9"},
        BadInput{"NumberTooLarge",
                 "notes_line_count = 300",
                 {},
                 {},
                 "GAME.PLC",
                 "notes_line_count = 300 is out of range (0 to 255)"},
        BadInput{"NegativeFlag",
                 "hide_copyright = -1",
                 {},
                 {},
                 "GAME.PLC",
                 "hide_copyright = -1 is out of range (0 to 255)"},
        BadInput{"UnknownKey", "colour = \"blue\"", {}, {}, "GAME.PLC", "unknown key \"colour\""},
        BadInput{"TextOfWrongType",
                 "product_name = 5",
                 {},
                 {},
                 "GAME.PLC",
                 "product_name must be a text in quotes"},
        BadInput{"NumberOfWrongType",
                 "product_code_mode = \"2\"",
                 {},
                 {},
                 "GAME.PLC",
                 "product_code_mode must be a number from 0 to 255"},
        BadInput{"CharacterNotInCodePage437",
                 "subtitle = \"Price: 5 €\"",
                 {},
                 {},
                 "GAME.PLC",
                 "subtitle has a character that code page 437 does not have"},
        BadInput{"ControlCharacter",
                 "product_name = \"Beep\\u0007\"",
                 {},
                 {},
                 "GAME.PLC",
                 "product_name contains a control character"},
        BadInput{"ComputedField", "total_size = 5", {}, {}, "GAME.PLC", "total_size is computed by pellarc"},
        BadInput{"NotesInFormatVersion4",
                 "note_line_1 = \"Hello\"",
                 {},
                 {"--format-version", "4"},
                 "GAME.PLC",
                 "note_line_1 cannot be stored: format version 4 has no ProductNotes"},
        BadInput{"DirectoryWithoutBackslash",
                 "install_directory = \"GAME\"",
                 {},
                 {},
                 "GAME.PLC",
                 "install_directory must begin with a backslash"},
        BadInput{"NotToml", "product_name = ", {}, {}, "GAME.PLC", "product.toml: line 1"},
        // install_directory: what the installer can make on a fresh drive.
        BadInput{"DirectoryOfTwoLevels",
                 "install_directory = \"\\\\GAMES\\\\APP\"",
                 {},
                 {},
                 "GAME.PLC",
                 "install_directory has more than one level; the installer makes one directory"},
        BadInput{"DirectoryWithWildcard", "install_directory = \"\\\\GAME*\"", {}, {}, "GAME.PLC",
                 "install_directory must not hold wildcards"},
        BadInput{"DirectoryWithDrive", "install_directory = \"\\\\C:GAME\"", {}, {}, "GAME.PLC",
                 "install_directory must not name a drive"},
        BadInput{"DirectoryWithEmptyPart", "install_directory = \"\\\\GAME\\\\\"", {}, {}, "GAME.PLC",
                 "install_directory must not have empty parts"},
        BadInput{"DirectoryNamedForADevice", "install_directory = \"\\\\AUX\"", {}, {}, "GAME.PLC",
                 "install_directory AUX is a DOS device name"},
        BadInput{"DirectoryNameTooLong", "install_directory = \"\\\\LONGERNAME\"", {}, {}, "GAME.PLC",
                 "install_directory LONGERNAME is not a DOS 8.3 name"},
        // The input tree.
        BadInput{"LongName",
                 "",
                 {"TOOLONGNAME.TXT"},
                 {},
                 "GAME.PLC",
                 "TOOLONGNAME.TXT: is not a DOS 8.3 name (more than 8 characters before the dot)"},
        BadInput{"LongExtension", "", {"READ.TEXT"}, {}, "GAME.PLC", "more than 3 characters after the dot"},
        BadInput{"TwoDots", "", {"A.B.C"}, {}, "GAME.PLC", "more than one dot"},
        BadInput{"Blank", "", {"READ ME.TXT"}, {}, "GAME.PLC", "a character DOS does not allow in names"},
        BadInput{"BadDirectoryName", "", {"MY DOCS/A.TXT"}, {}, "GAME.PLC", "MY DOCS: is not a DOS 8.3 name"},
        BadInput{"DeviceName", "", {"CON.TXT"}, {}, "GAME.PLC", "CON.TXT: is a DOS device name"},
        BadInput{"ThreeLevels",
                 "",
                 {"A/B/C/F.TXT"},
                 {},
                 "GAME.PLC",
                 "C: is a third level of subdirectories; an archive holds two levels"},
        BadInput{"NamesEqualOnDos", "", {"A.TXT", "a.txt"}, {}, "GAME.PLC", "has the same DOS name as"},
        // Options and stubs.
        BadInput{"UnknownDisketteSize",
                 "",
                 {},
                 {"--volume-size", "1.3M"},
                 "GAME.PLC",
                 "--volume-size: give bytes (1 to 2147483647) or one of 360K",
                 2},
        BadInput{"TooManyVolumes", "", {}, {"--volume-size", "2"}, "GAME.PLC", "more than 255 volumes"},
        // The volume number replaces the last three characters of the name.
        BadInput{"CutNameWithoutExtension", "", {}, {"--volume-size", "400"}, "GAME",
                 "GAME: the last three characters of the name of a cut archive are replaced by the volume "
                 "number (volume 2 would be G002)"},
        BadInput{"CutNameWithShortExtension", "", {}, {"--volume-size", "400"}, "XY.P", "(volume 2 would be X002)"},
        BadInput{"UnknownMethod", "", {}, {"--method", "zip"}, "GAME.PLC", "--method", 2},
        BadInput{"StubCarryingData",
                 "",
                 {},
                 {"--sfx", "CARRYING.EXE"},
                 "SETUP.EXE",
                 "has 1 bytes behind its image"},
        BadInput{"NotAStub", "", {}, {"--sfx", "NOTES.TXT"}, "SETUP.EXE", "is not a program stub"},
        BadInput{"MzStubWithoutExeName", "", {}, {"--sfx", "STUB.EXE"}, "SETUP.BIN", "must be named *.EXE"},
        BadInput{"StubFillsTheVolume",
                 "",
                 {},
                 {"--sfx", "STUB.EXE", "--volume-size", "600"},
                 "SETUP.EXE",
                 "leave no room for the archive in a volume of 600 bytes"}),
    label_of);

// A missing input directory gives status 1, and the message carries the system's own error text
// after the path.
TEST(CreateErrors, MissingInputDirectoryIsNamed) {
  test_support::ScratchDirectory work;
  const RunResult result =
      run_pellarc({"create", "-o", (work / "A.PLC").string(), (work / "nothing").string()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("nothing: cannot be read: No such file or directory"), std::string::npos) << result.err;
}

// Four separate problems are planted: a name longer than 8.3, a third subdirectory level (C), the
// unknown key colour, and notes_line_count = 256 above its 255 limit. The count of 4 shows all are
// gathered before pellarc gives up, rather than stopping at the first.
TEST(CreateErrors, EveryProblemIsReportedThenCounted) {
  test_support::ScratchDirectory input;
  test_support::ScratchDirectory work;
  put_file(input.path() / "TOOLONGNAME.TXT", "x");
  put_file(input.path() / "A/B/C/D.TXT", "x");
  put_file(work / "p.toml", "colour = 1\nnotes_line_count = 256\n");
  // The product file is passed with the short "-p" form here, and its two problems are still
  // counted, which the total of 4 requires.
  const RunResult result = run_pellarc(
      {"create", "-p", (work / "p.toml").string(), "-o", (work / "A.PLC").string(), input.path().string()});
  EXPECT_EQ(result.status, 1);
  // The summary line must end in a newline and name the full count.
  EXPECT_NE(result.err.find("pellarc: 4 problems in the input; no archive written\n"), std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace pellarc_test
