// create as packers use it: --exclude, an archive written into its own
// input that never packs itself or its earlier volumes, the warning about
// an empty product name, a later volume named where the first belongs, and
// the quicker and the smaller packing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;

// Runs list --json on the archive and returns each entry's "path" in listing order. A non-zero
// status is recorded as a failure, but parsing still runs, so output that is not JSON then throws
// from parse.
std::vector<std::string> listed_paths(const fs::path& archive) {
  const RunResult listed = run_pellarc({"list", "--json", archive.string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> paths;
  const nlohmann::json listing = nlohmann::json::parse(listed.out);
  for (const nlohmann::json& entry : listing["entries"]) paths.push_back(entry["path"]);
  return paths;
}

TEST(Packing, ExcludedFilesAndTheArchiveItselfAreNotStored) {
  test_support::ScratchDirectory work;
  const fs::path input = work / "game";
  put_file(input / "GAME.EXE", random_text(3000, 1));
  put_file(input / "SAVE.BAK", "backup");
  put_file(input / "notes.txt.swp", "an editor's, and no DOS name");
  put_file(input / "DOCS/README.TXT", "read me");
  put_file(input / "DOCS/OLD/OLD.TXT", "old");
  // The archive is written into the very directory it packs, in 2000-byte volumes, so the check
  // after the loop can find GAME.002. The expected listing shows how the patterns match: *.bak
  // drops SAVE.BAK regardless of case, *.swp drops a file that has no DOS name, and docs\old drops
  // the whole subdirectory, with a backslash as the separator.
  const std::vector<std::string> create = {"create",      "-o",    (input / "GAME.PLC").string(),
                                           "--exclude",   "*.bak", "-x",
                                           "*.swp",       "-x",    "docs\\old",
                                           "--volume-size", "2000", input.string()};
  // Twice: the second run finds the first run's archive and volumes in its input.
  for (int run = 1; run <= 2; ++run) {
    const RunResult created = run_pellarc(create);
    ASSERT_EQ(created.status, 0) << created.err;
    // The note about skipping the archive must appear on the second run, when GAME.PLC already
    // sits in the input, and must not appear on the first; comparing with run == 2 covers both.
    EXPECT_EQ(created.err.find("GAME.PLC: not stored: it is the archive being written") != std::string::npos,
              run == 2)
        << created.err;
    // Both runs must list the same two paths, in this order. This shows that GAME.PLC and its
    // later volumes from the first run were not packed by the second.
    EXPECT_EQ(listed_paths(input / "GAME.PLC"), (std::vector<std::string>{"GAME.EXE", "DOCS/README.TXT"}));
  }
  EXPECT_TRUE(fs::exists(input / "GAME.002"));
}

TEST(Packing, AnEmptyProductNameIsWarnedAbout) {
  test_support::ScratchDirectory work;
  put_file(work / "in" / "A.TXT", "a");
  // named.toml sets product_name and is passed with -p. The run that uses it must write nothing at
  // all to standard error.
  put_file(work / "named.toml", "product_name = \"Game\"\n");
  const RunResult unnamed = run_pellarc({"create", "-o", (work / "A.PLC").string(), (work / "in").string()});
  EXPECT_EQ(unnamed.status, 0);
  EXPECT_NE(unnamed.err.find("pellarc: warning: product_name is empty"), std::string::npos) << unnamed.err;
  const RunResult named = run_pellarc(
      {"create", "-p", (work / "named.toml").string(), "-o", (work / "B.PLC").string(), (work / "in").string()});
  EXPECT_EQ(named.status, 0);
  EXPECT_EQ(named.err, "");
}

TEST(Packing, ALaterVolumeNamesTheFirst) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint;
  pellarc::EntrySpec entry;
  entry.name = "BIG.DAT";
  const std::string data = random_text(5000, 3);
  entry.data.assign(data.begin(), data.end());
  blueprint.entries.push_back(entry);
  // The 5000 random bytes are cut into 2000-byte volumes; the commands below rely on GAME.PLC,
  // GAME.002 and GAME.003 all being written.
  pellarc::write_volumes(work / "GAME.PLC", pellarc::cut_volumes(pellarc::build_archive(blueprint),
                                                                  pellarc::VolumeCut{{}, 2000, {}, {}, {}}));
  // Naming a later volume on its own is a failure, status 1, and the message points to the first
  // volume by name.
  const RunResult listed = run_pellarc({"list", (work / "GAME.002").string()});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.err.find("GAME.002: is volume 2 of an archive; its first volume is GAME.PLC: name that one"),
            std::string::npos)
      << listed.err;
  // Testing every file of a collection (pellarc test *) tests a later
  // volume with its first.
  const RunResult all = run_pellarc(
      {"test", (work / "GAME.002").string(), (work / "GAME.PLC").string(), (work / "GAME.003").string()});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("GAME.002: OK, a later volume of " + (work / "GAME.PLC").string() + ", tested with it\n"),
            std::string::npos)
      << all.out;
  fs::remove(work / "GAME.PLC");
  EXPECT_NE(run_pellarc({"test", (work / "GAME.003").string()})
                .err.find("GAME.003: is volume 3 of an archive; name its first volume (GAME.???, not beside it)"),
            std::string::npos);
}

// --fast and --best give archives that test sound, the smaller packing
// never larger than the default and the quicker never smaller; asking for
// both is a usage error.
TEST(Packing, FastAndBestPackingTestSoundAndOrderBySize) {
  test_support::ScratchDirectory work;
  std::string program;
  {
    // Binary content: up to 200000 bytes of this test's own executable, read through
    // /proc/self/exe. The min keeps the iterator inside the buffer when the file is smaller.
    const auto bytes = test_support::read_file("/proc/self/exe");
    const auto kept = static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 200000));
    program.assign(bytes.begin(), bytes.begin() + kept);
  }
  put_file(work / "in" / "PROGRAM.BIN", program);
  put_file(work / "in" / "TEXT.TXT", pattern_text(50000, 3));
  std::vector<std::uint32_t> packed_sizes;
  // The order is fast, default, best, and an empty string means no packing option. Each archive is
  // named A0, A1 or A2 from the size of packed_sizes before its push.
  for (const char* packing : {"--fast", "", "--best"}) {
    SCOPED_TRACE(packing);
    const fs::path archive = work / (std::string("A") + std::to_string(packed_sizes.size()) + ".PLC");
    std::vector<std::string> create = {"create", "-m", "lzhuf", "-o", archive.string(), (work / "in").string()};
    // The packing flag goes right after the verb, ahead of -m lzhuf.
    if (*packing != '\0') create.insert(create.begin() + 1, packing);
    const RunResult created = run_pellarc(create);
    ASSERT_EQ(created.status, 0) << created.err;
    const RunResult tested = run_pellarc({"test", archive.string()});
    EXPECT_EQ(tested.status, 0) << tested.out << tested.err;
    const nlohmann::json listing = nlohmann::json::parse(run_pellarc({"list", "--json", archive.string()}).out);
    std::uint32_t total = 0;
    // Sums packed_size over all entries into a 32-bit total. With at most 250000 bytes of input,
    // the sum cannot wrap.
    for (const nlohmann::json& entry : listing["entries"]) total += entry["packed_size"].get<std::uint32_t>();
    packed_sizes.push_back(total);
  }
  // The first comparison is strict. The second lets --best equal the default.
  EXPECT_GT(packed_sizes[0], packed_sizes[1]);
  EXPECT_GE(packed_sizes[1], packed_sizes[2]);
  // Giving --fast and --best together must end with the usage status 2.
  EXPECT_EQ(run_pellarc({"create", "--fast", "--best", "-o", (work / "B.PLC").string(), (work / "in").string()}).status,
            2);
}

}  // namespace
}  // namespace pellarc_test
