// Reading archives that are not sound: damaged entries named by `test`
// and left out by `extract`, hostile names and symbolic links that must
// not lead a write outside the target directory, existing files, and
// volumes found or missed. Also extract's name and time options.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "pellarc/archive_writer.h"
#include "codec/lzhuf_encoder.h"
#include "pellarc_runner.h"
#include "support/test_support.h"
#include "support/zero_bit_file.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using pellarc::Bytes;

// An entry in the archive root, with the data copied byte for byte. The method is stored unless
// one is given.
pellarc::EntrySpec entry(const std::string& name, const std::string& data,
                         std::uint16_t method = pinstall::METHOD_STORED) {
  pellarc::EntrySpec blueprint;
  blueprint.name = name;
  blueprint.data = Bytes(data.begin(), data.end());
  blueprint.method = method;
  return blueprint;
}

// Three entries; the middle one, DOCS/B.TXT, is the one a case damages.
pellarc::ArchiveSpec three_entries() {
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.install_directory, "\\GAME");
  // B.TXT is 30000 bytes of pattern text, packed with LZHUF and placed in DOCS. The stored-length
  // case and the overwrite test both rely on that size and content.
  blueprint.entries = {entry("A.TXT", pattern_text(2000, 1)),
                  entry("B.TXT", pattern_text(30000, 2), pinstall::METHOD_LZHUF),
                  entry("C.TXT", pattern_text(100, 3))};
  blueprint.entries[1].subdirectory_1 = "DOCS";
  return blueprint;
}

// label names the generated test. damage edits the middle entry's spec before the archive is
// built. problem is the text that test must print after the entry's number and path.
struct Damage {
  const char* label;
  std::function<void(pellarc::EntrySpec&)> damage;
  std::string problem;
};

class DamagedEntryTest : public testing::TestWithParam<Damage> {
 protected:
  test_support::ScratchDirectory work;
};

TEST_P(DamagedEntryTest, TestNamesItAndExtractLeavesItOut) {
  pellarc::ArchiveSpec blueprint = three_entries();
  // Only entries[1] is damaged, so test must name entry 2, and extract must still write A.TXT and
  // C.TXT.
  GetParam().damage(blueprint.entries[1]);
  const fs::path archive = work / "BAD.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(blueprint));

  const RunResult tested = run_pellarc({"test", archive.string()});
  EXPECT_EQ(tested.status, 1);
  // The message names the archive, then the entry number counted from 1, then the entry's path,
  // then the problem.
  EXPECT_NE(tested.err.find("BAD.PLC: entry 2, DOCS/B.TXT: " + GetParam().problem), std::string::npos)
      << tested.err;
  EXPECT_NE(tested.err.find("pellarc: 1 entry failed the test\n"), std::string::npos) << tested.err;

  const fs::path target = work / "out";
  const RunResult extracted = run_pellarc({"extract", "-d", target.string(), archive.string()});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("pellarc: 1 entry was not extracted\n"), std::string::npos) << extracted.err;
  EXPECT_EQ(files_below(target), (std::vector<std::string>{"A.TXT", "C.TXT"}));  // no temporary file left
}

std::string label_of(const testing::TestParamInfo<Damage>& info) { return info.param.label; }

INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedEntryTest,
    testing::Values(Damage{"WrongChecksum", [](pellarc::EntrySpec& e) { e.stored_checksum = 0x1234; },
                           "it failed the checksum ("},
                    Damage{"DamagedCompressedData",
                           [](pellarc::EntrySpec& e) {
                             // Encodes the real data, flips ten bytes from offset 100 onwards and
                             // stores the result as the packed payload. The encoded stream must be
                             // longer than 110 bytes for this to stay in range. The expected
                             // problem shows that the damaged stream still decodes and fails only
                             // at the checksum.
                             Bytes packed = pellarc::lzhuf_encode(e.data);
                             for (std::size_t i = 100; i < 110; ++i) packed[i] ^= 0x5A;
                             e.packed_payload = packed;
                           },
                           "it failed the checksum ("},
                    Damage{"BadChunkHeader",
                           [](pellarc::EntrySpec& e) {
                             // Only the chunk's four magic bytes change; its data is left as it
                             // was.
                             e.chunk_magic = std::array<char, 4>{'C', 'U', 'N', 'X'};
                           },
                           "its chunk header is damaged"},
                    Damage{"UnsupportedMethod", [](pellarc::EntrySpec& e) { e.chunk_method = 1; },
                           "it uses method 1, which the installer does not support"},
                    Damage{"StoredLengthDiffers",
                           [](pellarc::EntrySpec& e) {
                             // Stores the data one byte short, 29999 of 30000 bytes, so the stored
                             // length and the entry's size disagree.
                             e.method = pinstall::METHOD_STORED;
                             e.packed_payload = Bytes(e.data.begin(), e.data.end() - 1);
                           },
                           "its stored data is 29999 bytes long but its size is 30000"}),
    label_of);

TEST(ReadingTest, ArchiveCutShortIsReportedWithTheEntry) {
  test_support::ScratchDirectory work;
  Bytes bytes = pellarc::build_archive(three_entries());
  // Dropping the last 50 bytes cuts into the third entry. list, test and extract must each fail
  // with status 1 and name entry 3.
  bytes.resize(bytes.size() - 50);
  pellarc::write_bytes(work / "CUT.PLC", bytes);
  const std::string archive = (work / "CUT.PLC").string();
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"list", archive}, std::vector<std::string>{"test", archive},
        std::vector<std::string>{"extract", "-d", (work / "out").string(), archive}}) {
    const RunResult result = run_pellarc(command);
    EXPECT_EQ(result.status, 1) << command[0];
    const std::size_t line = result.err.find("CUT.PLC: ");
    ASSERT_NE(line, std::string::npos) << command[0] << result.err;
    // Takes the line that starts at the first "CUT.PLC: ", up to but not including its newline. If
    // there is no newline, find gives npos and substr takes the rest of the text.
    const std::string first_line = result.err.substr(line, result.err.find('\n', line) - line);
    EXPECT_NE(first_line.find("entry 3"), std::string::npos) << first_line;
    EXPECT_NE(first_line.find("the archive ends early, in"), std::string::npos) << first_line;
    // Named once, by the entry where it stood.
    EXPECT_EQ(result.err.find("ends early", result.err.find("ends early") + 1), std::string::npos) << result.err;
  }
}

// Zero bits follow the packed data without end, and a sound stream may
// leave much of its file to them: test and extract take it as the
// installer does.
TEST(ReadingTest, AFileLeftToTheZeroBitsAfterThePackedDataIsSound) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.install_directory, "\\GAME");
  pellarc::EntrySpec zeros = entry("ZERO.DAT", "", pinstall::METHOD_LZHUF);
  // The entry's data comes from zero_bit_file while its packed payload is set empty. Extract must
  // still give back exactly that data, compared byte for byte.
  zeros.data = test_support::zero_bit_file(115);
  zeros.packed_payload = Bytes{};
  blueprint.entries = {zeros};
  const fs::path archive = work / "ZERO.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(blueprint));

  const RunResult tested = run_pellarc({"test", archive.string()});
  EXPECT_EQ(tested.status, 0) << tested.err;
  const RunResult extracted = run_pellarc({"extract", "-d", (work / "out").string(), archive.string()});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_TRUE(test_support::read_file(work / "out" / "ZERO.DAT") == zeros.data);
}

TEST(ReadingTest, HostileNamesAreRefusedAndNothingLeavesTheTarget) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint;
  // Eight entries, of which only GOOD.TXT may be written. The others are a name of "..", a
  // subdirectory of "..", names holding a slash, a drive colon or an escape character, a
  // subdirectory holding a backslash, and a name with a leading dot.
  blueprint.entries = {entry("..", "dots"),         entry("EVIL.TXT", "up"), entry("A/B", "slash"),
                  entry("X.TXT", "backslash"), entry("C:X", "drive"),   entry("\x1B[2J", "escape"),
                  entry(".BASHRC", "hidden"), entry("GOOD.TXT", "good")};
  blueprint.entries[1].subdirectory_1 = "..";
  blueprint.entries[3].subdirectory_2 = "A\\B";
  const fs::path archive = work / "EVIL.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(blueprint));

  // The target lies two levels below work, under deep/target. Listing deep would therefore show
  // anything that climbed one level out of target.
  const fs::path target = work / "deep" / "target";
  const RunResult extracted = run_pellarc({"extract", "-d", target.string(), archive.string()});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_EQ(files_below(work / "deep"), (std::vector<std::string>{"target/GOOD.TXT"}));
  // Entries 1 to 7 must each get a message of their own; entry 8, GOOD.TXT, is extracted.
  for (int number = 1; number <= 7; ++number)
    EXPECT_NE(extracted.err.find("EVIL.PLC: entry " + std::to_string(number) + ", "), std::string::npos)
        << number;
  EXPECT_EQ(extracted.err.find('\x1B'), std::string::npos);  // the name is shown, its escape does not act
  EXPECT_NE(extracted.err.find("7 entries were not extracted"), std::string::npos);
  // The test verb also gives status 1 for the same archive.
  EXPECT_EQ(run_pellarc({"test", archive.string()}).status, 1);
}

TEST(ReadingTest, SymbolicLinksAreNotWrittenThrough) {
  test_support::ScratchDirectory work;
  // A second scratch directory lies outside the target. It must end holding only KEEP.TXT, with
  // its content unchanged.
  test_support::ScratchDirectory outside;
  put_file(outside / "KEEP.TXT", "keep");
  const fs::path target = work / "target";
  fs::create_directories(target);
  // target/DOCS links to that outside directory and target/LINK.TXT links to its file, so a write
  // that followed either link would land outside the target.
  fs::create_directory_symlink(outside.path(), target / "DOCS");
  fs::create_symlink(outside / "KEEP.TXT", target / "LINK.TXT");

  pellarc::ArchiveSpec blueprint;
  blueprint.entries = {entry("A.TXT", "into a linked directory"), entry("LINK.TXT", "through a link")};
  blueprint.entries[0].subdirectory_1 = "DOCS";
  pellarc::write_bytes(work / "L.PLC", pellarc::build_archive(blueprint));

  // --overwrite is given so that LINK.TXT is refused for being a link, not merely for being there
  // already.
  const RunResult extracted =
      run_pellarc({"extract", "--overwrite", "-d", target.string(), (work / "L.PLC").string()});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("DOCS: is not a directory (or is a symbolic link"), std::string::npos)
      << extracted.err;
  EXPECT_NE(extracted.err.find("LINK.TXT: is a symbolic link"), std::string::npos) << extracted.err;
  EXPECT_EQ(files_below(outside.path()), (std::vector<std::string>{"KEEP.TXT"}));
  EXPECT_EQ(read_text(outside / "KEEP.TXT"), "keep");
  // The link itself is left in place, not replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(target / "LINK.TXT"));
}

TEST(ReadingTest, ExistingFilesAreReplacedOnlyWithOverwrite) {
  test_support::ScratchDirectory work;
  const fs::path archive = work / "GAME.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(three_entries()));
  const fs::path target = work / "out";
  // A first, clean extract. DOCS/B.TXT is then changed, so its content shows whether the next
  // extract wrote over it.
  ASSERT_EQ(run_pellarc({"extract", "-d", target.string(), archive.string()}).status, 0);
  put_file(target / "DOCS/B.TXT", "changed");

  const RunResult refused = run_pellarc({"extract", "-d", target.string(), archive.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("DOCS/B.TXT: exists; --overwrite replaces it"), std::string::npos)
      << refused.err;
  // All three entries exist in the target by now, so all three are refused, not only the changed
  // one.
  EXPECT_NE(refused.err.find("3 entries were not extracted"), std::string::npos) << refused.err;
  EXPECT_EQ(read_text(target / "DOCS/B.TXT"), "changed");

  EXPECT_EQ(run_pellarc({"extract", "--overwrite", "-d", target.string(), archive.string()}).status, 0);
  // With --overwrite, the original 30000 bytes of pattern text replace "changed".
  EXPECT_EQ(read_text(target / "DOCS/B.TXT"), pattern_text(30000, 2));
}

struct StampCase {
  // timestamps is passed as the value of --timestamps and also names the target directory of that
  // run.
  const char* timestamps;
  std::time_t expected;  // 0: the time of writing
};

TEST(ReadingTest, LowercaseNamesAndTheZoneOfTheStamp) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint = three_entries();
  for (pellarc::EntrySpec& e : blueprint.entries) {
    e.file_time = 0x7A3C;  // 15:17:56
    e.file_date = 0x1C2F;  // 1994-01-15
  }
  const fs::path archive = work / "GAME.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(blueprint));
  // Taken before any run. With none, the file's mtime must be no earlier than this, which is how
  // the time of writing is checked.
  const std::time_t before = std::time(nullptr);
  // local reads the entry's stamp in the host's zone through mktime, and utc reads it as UTC
  // through timegm. The two give the same time only where the host zone's offset is zero on that
  // day.
  for (const StampCase& stamp : {StampCase{"local", local_time(1994, 1, 15, 15, 17, 56)},
                                 StampCase{"utc", utc_time(1994, 1, 15, 15, 17, 56)}, StampCase{"none", 0}}) {
    const fs::path target = work / stamp.timestamps;
    const RunResult extracted = run_pellarc({"extract", "--lowercase", "--timestamps", stamp.timestamps, "-d",
                                             target.string(), archive.string()});
    EXPECT_EQ(extracted.status, 0) << extracted.err;
    // --lowercase also changes directory names: DOCS/B.TXT becomes docs/b.txt.
    EXPECT_EQ(files_below(target), (std::vector<std::string>{"a.txt", "c.txt", "docs/b.txt"}));
    if (stamp.expected != 0)
      EXPECT_EQ(mtime_of(target / "docs/b.txt"), stamp.expected) << stamp.timestamps;
    else
      EXPECT_GE(mtime_of(target / "docs/b.txt"), before);
  }
}

TEST(ReadingTest, LaterVolumesAreFoundIgnoringCaseAndAMissingOneIsNamed) {
  test_support::ScratchDirectory work;
  const std::vector<Bytes> volumes =
      pellarc::cut_volumes(pellarc::build_archive(three_entries()), pellarc::VolumeCut{{}, 1000, {}, {}, {}});
  ASSERT_GE(volumes.size(), 3u);
  const std::string count = std::to_string(volumes.size());
  const std::vector<fs::path> paths = pellarc::write_volumes(work / "GAME.PLC", volumes);
  // Renaming GAME.002 to lower case checks that later volumes are looked up without regard to
  // case.
  fs::rename(work / "GAME.002", work / "game.002");
  EXPECT_EQ(run_pellarc({"test", (work / "GAME.PLC").string()}).status, 0);

  // The last volume is removed. The message must give the total count both as the missing volume's
  // number and as the number of volumes, along with the file name write_volumes gave that volume.
  fs::remove(paths.back());
  const RunResult missing = run_pellarc({"test", (work / "GAME.PLC").string()});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("GAME.PLC: volume " + count + " of " + count + " is missing (expected " +
                             paths.back().filename().string() + " beside it)"),
            std::string::npos)
      << missing.err;
}

}  // namespace
}  // namespace pellarc_test
