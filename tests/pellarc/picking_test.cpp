// Picking and routing entries: DOS wildcard patterns against entry paths,
// -p to standard output, -n that skips existing files, -j that leaves the
// subdirectories out.
#include <gtest/gtest.h>

#include "pellarc/archive_writer.h"
#include "pellarc/entry_patterns.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;

// Seven entry paths: files in the root, one with no extension, and files nested one and two
// directories deep.
const std::vector<std::string> PATHS = {"README.TXT",         "SETUP.EXE",           "NOEXT",
                                        "DATA/LEVEL1.DAT",    "DATA/LEVEL2.DAT",     "SOUND/FX.DAT",
                                        "SOUND/MIDI/INTRO.MID"};

// picked lists the expected paths in PATHS order, since the test gathers matches by walking PATHS.
struct PickCase {
  std::vector<std::string> patterns;
  std::vector<std::string> picked;
};

TEST(Picking, PatternsPickEntriesByPath) {
  // The cases pin down several rules. No pattern picks everything, and case does not matter. A
  // pattern with no directory part matches the last name at any depth, and a backslash separates
  // directories. A bare directory name picks everything below it. "*.*" also matches names without
  // a dot, and "S*.EX" misses SETUP.EXE, so an extension must match whole.
  for (const PickCase& pick : std::vector<PickCase>{
           {{}, PATHS},
           {{"*.DAT"}, {"DATA/LEVEL1.DAT", "DATA/LEVEL2.DAT", "SOUND/FX.DAT"}},
           {{"level?.dat"}, {"DATA/LEVEL1.DAT", "DATA/LEVEL2.DAT"}},
           {{"Sound\\*"}, {"SOUND/FX.DAT", "SOUND/MIDI/INTRO.MID"}},
           {{"SOUND"}, {"SOUND/FX.DAT", "SOUND/MIDI/INTRO.MID"}},
           {{"data/*.dat", "README.*"}, {"README.TXT", "DATA/LEVEL1.DAT", "DATA/LEVEL2.DAT"}},
           {{"*.*"}, PATHS},
           {{"NOEXT.*"}, {"NOEXT"}},
           {{"*\\*.DAT"}, {"DATA/LEVEL1.DAT", "DATA/LEVEL2.DAT", "SOUND/FX.DAT"}},
           {{"?.TXT", "S*.EX"}, {}},
       }) {
    pellarc::EntrySelection selection(pick.patterns);
    std::vector<std::string> picked;
    for (const std::string& path : PATHS)
      if (selection.picks(path)) picked.push_back(path);
    EXPECT_EQ(picked, pick.picked) << testing::PrintToString(pick.patterns);
  }
}

class RoutingTest : public testing::Test {
 protected:
  void SetUp() override {
    // Three LZHUF entries, two of which share the name LEVEL1.DAT in different subdirectories.
    // Each holds "contents of " plus its path and a newline, so any output shows which entry it
    // came from.
    pellarc::ArchiveSpec blueprint;
    for (const std::string& path : {std::string("README.TXT"), std::string("DATA/LEVEL1.DAT"),
                                    std::string("SOUND/LEVEL1.DAT")}) {
      pellarc::EntrySpec entry;
      const std::size_t slash = path.find('/');
      // For a root path, find gives npos and npos + 1 wraps to 0, so substr takes the whole path
      // as the name and no subdirectory is set.
      entry.name = path.substr(slash + 1);
      if (slash != std::string::npos) entry.subdirectory_1 = path.substr(0, slash);
      const std::string data = "contents of " + path + "\n";
      entry.data.assign(data.begin(), data.end());
      entry.method = pinstall::METHOD_LZHUF;
      blueprint.entries.push_back(entry);
    }
    pellarc::write_bytes(archive, pellarc::build_archive(blueprint));
  }
  // The options follow the archive path, so patterns and flags come after it on the command line.
  RunResult extract(std::vector<std::string> options) {
    std::vector<std::string> arguments{"extract", "-d", target.string(), archive.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return run_pellarc(arguments);
  }

  test_support::ScratchDirectory work;
  fs::path archive = work / "GAME.PLC";
  fs::path target = work / "out";
};

TEST_F(RoutingTest, PatternsExtractOnlyWhatTheyPickAndOneThatPicksNothingFails) {
  // Only DATA/LEVEL1.DAT is picked; SOUND/LEVEL1.DAT, with the same name, stays behind.
  EXPECT_EQ(extract({"data\\*"}).status, 0);
  EXPECT_EQ(files_below(target), (std::vector<std::string>{"DATA/LEVEL1.DAT"}));
  // *.TXT picks README.TXT, which is extracted. *.EXE picks nothing, so the whole run fails with
  // status 1 and a message naming that pattern.
  const RunResult unmatched = extract({"*.TXT", "*.EXE"});
  EXPECT_EQ(unmatched.status, 1);
  EXPECT_NE(unmatched.err.find("pellarc: *.EXE: no entry matches\n"), std::string::npos) << unmatched.err;
  EXPECT_EQ(files_below(target), (std::vector<std::string>{"DATA/LEVEL1.DAT", "README.TXT"}));
}

TEST_F(RoutingTest, StdoutGetsThePickedDataAndNoFileIsWritten) {
  const RunResult printed = extract({"-p", "*.DAT"});
  EXPECT_EQ(printed.status, 0) << printed.err;
  // With -p the data of each picked entry goes to standard output in archive order, with nothing
  // between entries, and the target directory is never created.
  EXPECT_EQ(printed.out, "contents of DATA/LEVEL1.DAT\ncontents of SOUND/LEVEL1.DAT\n");
  EXPECT_FALSE(fs::exists(target));
}

TEST_F(RoutingTest, NoOverwriteSkipsExistingFilesAndJunkPathsFlattens) {
  put_file(target / "README.TXT", "mine");
  const RunResult skipped = extract({"-n"});
  EXPECT_EQ(skipped.status, 0) << skipped.err;
  EXPECT_EQ(read_text(target / "README.TXT"), "mine");
  EXPECT_EQ(read_text(target / "DATA/LEVEL1.DAT"), "contents of DATA/LEVEL1.DAT\n");
  // -n together with -f is refused as a usage error, status 2.
  EXPECT_EQ(extract({"-n", "-f"}).status, 2);

  fs::remove_all(target);
  // Both LEVEL1.DAT land in one directory: the second is refused, or
  // replaces the first with -f.
  const RunResult flat = extract({"-j"});
  // Without -f the first LEVEL1.DAT, from DATA, is kept and the second is reported as existing,
  // which fails the run.
  EXPECT_EQ(flat.status, 1);
  EXPECT_NE(flat.err.find("LEVEL1.DAT: exists"), std::string::npos) << flat.err;
  EXPECT_EQ(files_below(target), (std::vector<std::string>{"LEVEL1.DAT", "README.TXT"}));
  EXPECT_EQ(read_text(target / "LEVEL1.DAT"), "contents of DATA/LEVEL1.DAT\n");
  // With -f, and only *.DAT picked, the SOUND entry comes later and so ends up in LEVEL1.DAT.
  EXPECT_EQ(extract({"-j", "-f", "*.DAT"}).status, 0);
  EXPECT_EQ(read_text(target / "LEVEL1.DAT"), "contents of SOUND/LEVEL1.DAT\n");
}

}  // namespace
}  // namespace pellarc_test
