// `pellarc test` over a collection: every archive named with its result,
// a line per entry with -v, JSON Lines with --json, warnings that fail
// only with --strict, and a summary line on a terminal.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using pellarc::Bytes;

// Two LZHUF entries of 3000 pattern bytes each, 6000 bytes in all.
pellarc::ArchiveSpec two_entries() {
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.install_directory, "\\GAME");
  for (const char* name : {"A.TXT", "B.TXT"}) {
    pellarc::EntrySpec entry;
    entry.name = name;
    const std::string data = pattern_text(3000, name[0]);
    entry.data.assign(data.begin(), data.end());
    entry.method = pinstall::METHOD_LZHUF;
    blueprint.entries.push_back(entry);
  }
  return blueprint;
}

// The first six archives give 11 entries between them (2+2+2+2+1+2), NOTES.TXT none. Only BAD and
// NOTES fail without --strict, and five cases fail with it.
struct CollectionCase {
  const char* file;
  std::function<Bytes()> make;
  std::string line;     // its result line
  bool fails_strictly;  // fails with --strict
  std::string message;  // on standard error, behind the archive's directory
};

std::vector<CollectionCase> collection() {
  return {
      {"SOUND.PLC", [] { return pellarc::build_archive(two_entries()); }, "SOUND.PLC: OK, 2 entries\n", false, ""},
      {"SETUP.EXE",
       [] { return pellarc::self_extracting(pellarc::mz_stub(1000), pellarc::build_archive(two_entries())); },
       "SETUP.EXE: OK, 2 entries\n", false, ""},
      {"BAD.PLC",
       [] {
         pellarc::ArchiveSpec blueprint = two_entries();
         // A wrong stored checksum fails the second entry only.
         blueprint.entries[1].stored_checksum = 0x1234;
         return pellarc::build_archive(blueprint);
       },
       "BAD.PLC: FAILED, 1 of 2 entries failed\n", true, "BAD.PLC: entry 2, B.TXT: it failed the checksum"},
      {"TAIL.PLC",
       [] {
         Bytes bytes = pellarc::build_archive(two_entries());
         // Four trailing bytes give a warning but no failure.
         bytes.insert(bytes.end(), {'j', 'u', 'n', 'k'});
         return bytes;
       },
       "TAIL.PLC: OK, 2 entries, 1 warning\n", true, "TAIL.PLC: 4 bytes after the last entry"},
      {"UNSEEN.PLC",
       [] {
         Bytes bytes = pellarc::build_archive(two_entries());
         bytes[6] = 1;  // entry_count: the second entry is never installed
         return bytes;
       },
       "UNSEEN.PLC: OK, 1 entry, 4 warnings\n", true,
       "UNSEEN.PLC: 1 entry after the last of its 1 (entry_count), which the installer never installs"},
      {"TOTALS.PLC",
       [] {
         Bytes bytes = pellarc::build_archive(two_entries());
         // Raising total_size by one makes it 6001 against the entries' 6000.
         pellarc::change_product_info(bytes, [](pinstall::ProductInfo& product) { product.total_size += 1; });
         return bytes;
       },
       "TOTALS.PLC: OK, 2 entries, 1 warning\n", true,
       "TOTALS.PLC: total_size is 6001, but the entries give 6000"},
      {"NOTES.TXT", [] { const std::string text = "just some notes, no archive"; return Bytes(text.begin(), text.end()); }, "NOTES.TXT: FAILED, not a readable archive\n",
       true, "NOTES.TXT: is not a PELLARC archive"},
  };
}

class CollectionTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const CollectionCase& c : collection()) {
      // The paths keep the order of collection(), so archives[0] is SOUND.PLC, archives[2] is
      // BAD.PLC and archives[3] is TAIL.PLC.
      pellarc::write_bytes(work / c.file, c.make());
      archives.push_back((work / c.file).string());
    }
  }
  // Appends every archive path after the given command words.
  std::vector<std::string> with(std::vector<std::string> words) const {
    words.insert(words.end(), archives.begin(), archives.end());
    return words;
  }
  test_support::ScratchDirectory work;
  std::vector<std::string> archives;
};

TEST_F(CollectionTest, EachArchiveIsNamedWithItsResult) {
  const RunResult plain = run_pellarc(with({"test"}));
  const RunResult strict = run_pellarc(with({"test", "--strict"}));
  // Two archives fail even without --strict, so the run fails.
  EXPECT_EQ(plain.status, 1);
  EXPECT_NE(plain.err.find("pellarc: 2 archives of 7 failed the test\n"), std::string::npos) << plain.err;
  EXPECT_NE(strict.err.find("pellarc: 5 archives of 7 failed the test\n"), std::string::npos) << strict.err;
  for (const CollectionCase& c : collection()) {
    const std::string path = (work / c.file).string();
    // Each result line starts with the archive's full path: its directory, taken from the path,
    // followed by the case's line.
    EXPECT_NE(plain.out.find(path.substr(0, path.size() - std::strlen(c.file)) + c.line), std::string::npos)
        << c.file << "\n" << plain.out;
    if (!c.message.empty()) {
      EXPECT_NE(plain.err.find(c.message), std::string::npos) << c.file << plain.err;
    }
    // One archive at a time: warnings fail it only with --strict.
    const RunResult alone = run_pellarc({"test", path});
    const RunResult alone_strict = run_pellarc({"test", "--strict", path});
    // Alone, an archive fails only when its line says FAILED.
    EXPECT_EQ(alone.status, c.line.find("FAILED") != std::string::npos ? 1 : 0) << c.file;
    EXPECT_EQ(alone_strict.status, c.fails_strictly ? 1 : 0) << c.file;
  }
}

TEST_F(CollectionTest, VerboseGivesALinePerEntry) {
  const RunResult verbose = run_pellarc({"test", "-v", archives[0], archives[2]});
  EXPECT_NE(verbose.out.find("SOUND.PLC: entry 1, A.TXT: OK\n"), std::string::npos) << verbose.out;
  EXPECT_NE(verbose.out.find("SOUND.PLC: entry 2, B.TXT: OK\n"), std::string::npos) << verbose.out;
  EXPECT_NE(verbose.out.find("BAD.PLC: entry 2, B.TXT: FAILED: it failed the checksum (0x"), std::string::npos)
      << verbose.out;
  // -q silences standard output, but BAD.PLC still makes the run fail.
  const RunResult quiet = run_pellarc({"test", "-q", archives[0], archives[2]});
  EXPECT_EQ(quiet.out, "");
  EXPECT_EQ(quiet.status, 1);
}

TEST_F(CollectionTest, JsonGivesAnObjectPerArchiveAndLine) {
  const RunResult json = run_pellarc(with({"test", "--json"}));
  std::istringstream lines(json.out);
  std::vector<nlohmann::json> objects;
  // JSON Lines: each line is parsed as its own object.
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 7u) << json.out;
  const nlohmann::json& sound = objects[1];  // SETUP.EXE
  // The archive must be found right after the stub made by mz_stub(1000).
  EXPECT_EQ(sound["archive_start"], 1000);
  EXPECT_EQ(sound["format_version"], 5);
  EXPECT_EQ(sound["volumes"], 1);
  EXPECT_EQ(sound["result"], "ok");
  ASSERT_EQ(sound["entries"].size(), 2u);
  EXPECT_EQ(sound["entries"][1]["path"], "B.TXT");
  EXPECT_EQ(sound["entries"][1]["size"], 3000);
  EXPECT_EQ(sound["entries"][1]["method_name"], "lzhuf");
  EXPECT_EQ(sound["entries"][1]["checksum_ok"], true);
  const nlohmann::json& bad = objects[2];
  EXPECT_EQ(bad["result"], "failed");
  EXPECT_EQ(bad["entries"][1]["checksum_ok"], false);
  // The JSON reports the wrong checksum that was stored.
  EXPECT_EQ(bad["entries"][1]["checksum"], 0x1234);
  // objects[3] is TAIL.PLC, whose warning leaves its result at ok.
  EXPECT_EQ(objects[3]["warnings"], nlohmann::json::array({"4 bytes after the last entry"}));
  EXPECT_EQ(objects[3]["result"], "ok");
  // objects[6] is NOTES.TXT, which has no readable archive and so gets an error string.
  EXPECT_EQ(objects[6]["result"], "failed");
  EXPECT_TRUE(objects[6]["error"].is_string());
}

// On a terminal a last line sums the collection up.
TEST_F(CollectionTest, ATerminalGetsASummaryLine) {
  std::string command = std::string("'") + PELLARC_BINARY + "' test";
  for (const std::string& archive : archives) command += " '" + archive + "'";
  // script -qec runs the command on a pseudo-terminal and writes its typescript to /dev/null, so
  // standard output is a terminal.
  const RunResult on_terminal = run_program("/usr/bin/script", {"-qec", command, "/dev/null"});
  EXPECT_NE(on_terminal.out.find("7 archives: 5 OK, 2 failed; 11 entries tested"), std::string::npos)
      << on_terminal.out;
  // Without a terminal, no summary line is printed.
  EXPECT_EQ(run_pellarc(with({"test"})).out.find("7 archives:"), std::string::npos);
}

}  // namespace
}  // namespace pellarc_test
