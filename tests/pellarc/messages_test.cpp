// What pellarc says when it cannot do what it was asked: every line on
// standard error starts with "pellarc:", names the word, file or option at
// fault and gives the system's reason; the exit status is 1 for a failure
// and 2 for a command line it does not take.
#include <gtest/gtest.h>

#include <sstream>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;

// Splits the captured error text at newlines and requires each line to begin with "pellarc: ".
// rfind with a start of 0 looks only at position 0, so it returns 0 exactly when the line starts
// with the prefix. An empty err gives no lines and passes.
void expect_every_line_prefixed(const std::string& err) {
  std::istringstream lines(err);
  for (std::string line; std::getline(lines, line);)
    EXPECT_EQ(line.rfind("pellarc: ", 0), 0u) << "line: " << line;
}

// One row of the parameterised table. The label names the generated test, and message need only
// appear somewhere in standard error, not make up all of it.
struct MessageCase {
  const char* label;
  std::vector<std::string> arguments;  // WORK/ in a word is the scratch directory
  int status;
  std::string message;
};

class MessagesTest : public testing::TestWithParam<MessageCase> {
 protected:
  // Each case gets a fresh scratch directory holding in/README.TXT and GAME.PLC, a one-entry
  // archive. Cases that name WORK/in, WORK/in/README.TXT or WORK/GAME.PLC therefore find real
  // files.
  void SetUp() override {
    put_file(work / "in" / "README.TXT", "hello");
    pellarc::ArchiveSpec blueprint;
    pellarc::EntrySpec entry;
    entry.name = "A.TXT";
    entry.data = {'a'};
    blueprint.entries.push_back(entry);
    pellarc::write_bytes(work / "GAME.PLC", pellarc::build_archive(blueprint));
  }
  test_support::ScratchDirectory work;
};

TEST_P(MessagesTest, SaysWhyWithThePrefix) {
  std::vector<std::string> arguments;
  // The word is taken by value, so the replacement edits a copy. Only the first "WORK/" in a word
  // is replaced: its five characters give way to the scratch path plus a slash.
  for (std::string word : GetParam().arguments) {
    if (const std::size_t at = word.find("WORK/"); at != std::string::npos)
      word.replace(at, 5, work.path().string() + "/");
    arguments.push_back(word);
  }
  const RunResult result = run_pellarc(arguments);
  EXPECT_EQ(result.status, GetParam().status) << result.err;
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
  expect_every_line_prefixed(result.err);
}

// Names each instantiated test after its case's label, so labels must be unique and usable as test
// names.
std::string label_of(const testing::TestParamInfo<MessageCase>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Failures, MessagesTest,
    testing::Values(
        MessageCase{"NoVerb", {}, 2, "pellarc: a verb is required (see 'pellarc --help')"},
        MessageCase{"UnknownVerb", {"frob"}, 2, "pellarc: unknown verb 'frob'; the verbs are create, list"},
        MessageCase{"OptionBeforeTheVerb", {"-x"}, 2, "pellarc: unknown option '-x'"},
        MessageCase{"UnknownOptionOfAVerb", {"list", "-x", "WORK/GAME.PLC"}, 2, "-x"},
        MessageCase{"MissingArgument", {"list"}, 2, "ARCHIVE is required (see 'pellarc list --help')"},
        MessageCase{"ArchiveMissing",
                    {"list", "WORK/NONE.PLC"},
                    1,
                    "NONE.PLC: cannot be opened: No such file or directory"},
        MessageCase{"ArchiveIsADirectory", {"test", "WORK/in"}, 1, "in: is not a regular file"},
        MessageCase{"OutputDirectoryMissing",
                    {"create", "-o", "WORK/no/GAME.PLC", "WORK/in"},
                    1,
                    "no/GAME.PLC: cannot be created (No such file or directory)"},
        MessageCase{"InputDirectoryMissing",
                    {"create", "-o", "WORK/A.PLC", "WORK/none"},
                    1,
                    "none: cannot be read: No such file or directory"},
        MessageCase{"ExtractTargetIsAFile",
                    {"extract", "-d", "WORK/in/README.TXT", "WORK/GAME.PLC"},
                    1,
                    "README.TXT: cannot be used: "}),
    label_of);

// A full disk behind standard output is a failure, not a success.
TEST(Messages, OutputThatCannotBeWrittenFails) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint;
  // A default spec, with no entries added, gives the archive that info reports on.
  pellarc::write_bytes(work / "GAME.PLC", pellarc::build_archive(blueprint));
  // Runs pellarc through a shell so that its standard output can be redirected to /dev/full, where
  // writes fail with no space left. exec makes the shell's exit status the program's own. The
  // single quotes around both paths assume that neither contains a single quote.
  const RunResult result = run_program(
      "/bin/sh", {"-c", std::string("exec '") + PELLARC_BINARY + "' info '" + (work / "GAME.PLC").string() +
                            "' >/dev/full"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("pellarc: standard output cannot be written: No space left on device"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace pellarc_test
