// Extract matches names as DOS and DOSBox do, without regard to letter
// case: an entry meets an existing file or directory whose name differs
// only in case, so a tree never holds two files with one DOS name.
#include <gtest/gtest.h>

#include <map>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // path below the target: contents

// One case: the files already present in the target before extraction, the archive's entries in
// order, extra command-line options, the expected exit status, and the complete tree expected
// afterwards.
struct CaseCase {
  const char* label;
  Tree existing;
  std::vector<std::pair<std::string, std::string>> entries;  // SUBDIR/NAME, contents
  std::vector<std::string> options;
  int status;
  Tree expected;
};

// Maps each file below root to its contents. Comparing whole maps catches an extra file, a missing
// file, a wrong spelling or wrong contents in one check.
Tree tree_below(const fs::path& root) {
  Tree tree;
  for (const std::string& path : files_below(root)) tree[path] = read_text(root / path);
  return tree;
}

class LetterCaseTest : public testing::TestWithParam<CaseCase> {};

TEST_P(LetterCaseTest, NamesDifferingOnlyInCaseAreOneFile) {
  const CaseCase& c = GetParam();
  test_support::ScratchDirectory work;
  const fs::path target = work / "out";
  fs::create_directories(target);
  // The existing files are written before extraction, under the exact letter case the case gives.
  for (const auto& [path, text] : c.existing) put_file(target / path, text);
  pellarc::ArchiveSpec blueprint;
  for (const auto& [path, text] : c.entries) {
    pellarc::EntrySpec entry;
    // Splits at the first slash: "DATA/LEVEL.DAT" gives subdirectory_1 DATA and name LEVEL.DAT.
    // With no slash, find returns npos, npos + 1 wraps to 0, and the whole path becomes the name.
    const std::size_t slash = path.find('/');
    entry.name = path.substr(slash + 1);
    if (slash != std::string::npos) entry.subdirectory_1 = path.substr(0, slash);
    entry.data.assign(text.begin(), text.end());
    blueprint.entries.push_back(entry);
  }
  pellarc::write_bytes(work / "GAME.PLC", pellarc::build_archive(blueprint));
  std::vector<std::string> arguments{"extract", "-d", target.string(), (work / "GAME.PLC").string()};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const RunResult result = run_pellarc(arguments);
  EXPECT_EQ(result.status, c.status) << result.err;
  EXPECT_EQ(tree_below(target), c.expected);
  // A refusal must name the conflict and suggest --overwrite, not merely fail.
  if (c.status == 1) {
    EXPECT_NE(result.err.find("exists; --overwrite replaces it"), std::string::npos) << result.err;
  }
}

std::string label_of(const testing::TestParamInfo<CaseCase>& info) { return info.param.label; }

// Expected trees keep the spelling already on disk: readme.txt stays lower-case even when -f
// replaces its contents, and DATA/ merges into the existing data/. Two entries of one DOS name
// collide with each other: without -f the run fails after the first is written, and with -f the
// second's contents land under the first's spelling. With --lowercase, README.TXT still meets the
// existing README.TXT and is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, LetterCaseTest,
    testing::Values(
        CaseCase{"ExistingFileRefused", {{"readme.txt", "mine"}}, {{"README.TXT", "new"}}, {}, 1,
                 {{"readme.txt", "mine"}}},
        CaseCase{"ExistingFileReplacedUnderItsName", {{"readme.txt", "mine"}}, {{"README.TXT", "new"}}, {"-f"}, 0,
                 {{"readme.txt", "new"}}},
        CaseCase{"ExistingFileSkipped", {{"Readme.Txt", "mine"}}, {{"README.TXT", "new"}}, {"-n"}, 0,
                 {{"Readme.Txt", "mine"}}},
        CaseCase{"DirectoriesMerged", {{"data/other.txt", "mine"}}, {{"DATA/LEVEL.DAT", "level"}}, {}, 0,
                 {{"data/LEVEL.DAT", "level"}, {"data/other.txt", "mine"}}},
        CaseCase{"TwoEntriesOfOneNameRefused", {}, {{"A.TXT", "first"}, {"a.txt", "second"}}, {}, 1,
                 {{"A.TXT", "first"}}},
        CaseCase{"TwoEntriesOfOneNameReplaced", {}, {{"DOCS/A.TXT", "first"}, {"docs/a.txt", "second"}}, {"-f"},
                 0, {{"DOCS/A.TXT", "second"}}},
        // Code page 437's É (0x90) is the host's É, one name with an existing é.
        CaseCase{"CodePageLettersMatchInEitherCase", {{"s\xC3\xA9tup.cfg", "mine"}}, {{"S\x90TUP.CFG", "new"}},
                 {"-f"}, 0, {{"s\xC3\xA9tup.cfg", "new"}}},
        CaseCase{"LowercaseMeetsUpperCase", {{"README.TXT", "mine"}}, {{"README.TXT", "new"}}, {"--lowercase"},
                 1, {{"README.TXT", "mine"}}}),
    label_of);

}  // namespace
}  // namespace pellarc_test
