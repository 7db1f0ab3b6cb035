// Rescue of damaged archives: test and extract go past damaged records to
// the next sound ones, naming the bytes they skip, so every entry that the
// damage did not touch comes out byte for byte; --keep-damaged keeps what
// a damaged entry's data gives. The damaged fixtures are sound archives
// with zeroed sectors, flipped bytes, cuts and a missing volume.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using pellarc::Bytes;

// Length of the block that the zeroing cases and the keep-damaged test overwrite with zero bytes.
constexpr std::size_t SECTOR = 512;
// Offsets below add this to an entry's begin to reach its data, so begin + RECORDS + 1000 is data
// byte 1,000.
constexpr std::size_t RECORDS = 79;  // EntryHeader, EntryInfo, ChunkHeader

// A half-open range of archive offsets: two spans overlap unless one ends at or before the other
// begins, which is the test that the intact lists use.
struct Span {
  std::size_t begin, end;  // archive bytes [begin, end)
};

// Five entries of 6,000 random bytes (so that the compressed ones are as
// long as the stored ones), stored and compressed in turn.
struct Fixture {
  // Builds the archive, then finds each entry's span by walking from byte 493. Each entry is taken
  // to start where the previous one ended, until the archive's end.
  Fixture() {
    pellarc::ArchiveSpec blueprint;
    pellarc::put_text(blueprint.product.install_directory, "\\GAME");
    for (unsigned i = 1; i <= 5; ++i) {
      pellarc::EntrySpec entry;
      entry.name = "FILE" + std::to_string(i) + ".DAT";
      const std::string data = random_text(6000, i);
      entry.data.assign(data.begin(), data.end());
      // Entries 1, 3 and 5 are stored and entries 2 and 4 are compressed; the rescue cases pick
      // their targets by this.
      entry.method = i % 2 == 0 ? pinstall::METHOD_LZHUF : pinstall::METHOD_STORED;
      contents[entry.name] = data;
      blueprint.entries.push_back(entry);
    }
    archive = pellarc::build_archive(blueprint);
    for (std::size_t at = 493; at < archive.size();) {
      // The packed size is read as a 24-bit little-endian field at bytes 20 to 22 of each entry.
      const std::size_t packed = archive[at + 20] | archive[at + 21] << 8 | archive[at + 22] << 16;
      // The span ends RECORDS - 10 + packed bytes after its begin, and the next turn of the walk
      // starts right there.
      entries.push_back({at, at + RECORDS - 10 + packed});
      at = entries.back().end;
    }
  }
  Bytes archive;
  std::vector<Span> entries;  // the five entries' bytes, records and data
  std::map<std::string, std::string> contents;
};

struct RescueCase {
  const char* label;
  // Damages the archive; returns the bytes it touched.
  std::function<Span(Bytes&, const std::vector<Span>&)> damage;
  std::string message;  // on standard error
};

// Gives each case's label as the gtest parameter name, so labels must be unique and use only
// letters, digits and underscores.
std::string label_of(const testing::TestParamInfo<RescueCase>& info) { return info.param.label; }

// Each test gets its own fixture archive and scratch directory, so damage from one case never
// reaches another.
class RescueTest : public testing::TestWithParam<RescueCase> {
 protected:
  Fixture fixture;
  test_support::ScratchDirectory work;
};

TEST_P(RescueTest, EveryEntryTheDamageMissedComesOutByteForByte) {
  // Only a copy is damaged, so fixture.entries and fixture.contents still describe the sound
  // archive.
  Bytes damaged = fixture.archive;
  const Span touched = GetParam().damage(damaged, fixture.entries);
  const fs::path archive = work / "GAME.PLC";
  pellarc::write_bytes(archive, damaged);
  std::vector<std::string> intact;
  // An entry counts as intact when its span does not overlap the touched bytes. For the sector
  // zeroed 1,000 bytes into entry 2's data, that leaves FILE1, FILE3, FILE4 and FILE5.
  for (std::size_t i = 0; i < fixture.entries.size(); ++i)
    if (fixture.entries[i].end <= touched.begin || fixture.entries[i].begin >= touched.end)
      intact.push_back("FILE" + std::to_string(i + 1) + ".DAT");

  const RunResult tested = run_pellarc({"test", archive.string()});
  // Status 1 is expected whenever something is damaged, even though the rest of the archive is
  // read.
  EXPECT_EQ(tested.status, 1);
  EXPECT_NE(tested.err.find(GetParam().message), std::string::npos) << tested.err;
  // Standard error must not name an intact entry anywhere, so the messages may name only the
  // damaged entries.
  for (const std::string& name : intact)
    EXPECT_EQ(tested.err.find(name), std::string::npos) << name << " is intact\n" << tested.err;

  const fs::path target = work / "out";
  const RunResult extracted = run_pellarc({"extract", "-d", target.string(), archive.string()});
  EXPECT_EQ(extracted.status, 1);
  // Without --keep-damaged nothing of a damaged entry is written, so the output directory holds
  // exactly the intact names.
  EXPECT_EQ(files_below(target), intact) << extracted.err;
  for (const std::string& name : intact) EXPECT_EQ(read_text(target / name), fixture.contents[name]) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Damages, RescueTest,
    testing::Values(
        RescueCase{"ZeroedSectorInTheDataOfEntry2",
                   [](Bytes& bytes, const std::vector<Span>& entries) {
                     // Entry 2 is compressed, so this sector lands in its packed data.
                     const std::size_t at = entries[1].begin + RECORDS + 1000;
                     std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), SECTOR, 0);
                     return Span{at, at + SECTOR};
                   },
                   "entry 2, FILE2.DAT: it failed the checksum"},
        RescueCase{"ZeroedSectorOverTheRecordsOfEntry2",
                   [](Bytes& bytes, const std::vector<Span>& entries) {
                     // Zeroes the start of entry 2's records, so the reader has to search onward
                     // for the next sound records.
                     const std::size_t at = entries[1].begin;
                     std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), SECTOR, 0);
                     return Span{at, at + SECTOR};
                   },
                   "no sound entry records from byte "},
        RescueCase{"FlippedPackedSizeOfEntry2",
                   [](Bytes& bytes, const std::vector<Span>& entries) {
                     bytes[entries[1].begin + 22] ^= 0x01;  // 65,536 bytes more
                     // The touched span ends after the size field, so entries 3 to 5 still count
                     // as intact although the size now claims to run past them.
                     return Span{entries[1].begin, entries[1].begin + 23};
                   },
                   "entry 2, FILE2.DAT: "},
        RescueCase{"FlippedPackedSizeOfCompressedEntry2",
                   [](Bytes& bytes, const std::vector<Span>& entries) {
                     // Flipping 0x40 in the low byte moves the size by 64 in one direction or the
                     // other.
                     bytes[entries[1].begin + 20] ^= 0x40;
                     return Span{entries[1].begin, entries[1].begin + 23};
                   },
                   "entry 2, FILE2.DAT: "},
        RescueCase{"FlippedChunkMagicOfEntry4",
                   [](Bytes& bytes, const std::vector<Span>& entries) {
                     // Byte 70 lies among entry 4's records, before its data. The span is that one
                     // byte, so entries 1 to 3 and 5 must come out whole.
                     bytes[entries[3].begin + 70] ^= 0x20;
                     return Span{entries[3].begin + 70, entries[3].begin + 71};
                   },
                   "entry 4, FILE4.DAT: its chunk header is damaged"},
        RescueCase{"CutInTheDataOfEntry5",
                   [](Bytes& bytes, const std::vector<Span>& entries) {
                     // Cuts 3,000 bytes into entry 5's data. The touched span runs to the entry's
                     // end, so only FILE5 is lost.
                     bytes.resize(entries[4].begin + RECORDS + 3000);
                     return Span{entries[4].begin + RECORDS + 3000, entries[4].end};
                   },
                   "entry 5, FILE5.DAT: the archive ends early, in its data (3000 of its 6000 bytes missing)"}),
    label_of);

TEST(Rescue, KeepDamagedWritesWhatTheDataGives) {
  Fixture fixture;
  test_support::ScratchDirectory work;
  Bytes damaged = fixture.archive;
  const std::size_t zeroed = fixture.entries[2].begin + RECORDS + 1000;  // entry 3 is stored
  std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(zeroed), SECTOR, 0);
  damaged.resize(fixture.entries[4].begin + RECORDS + 2500);  // entry 5 is stored too
  pellarc::write_bytes(work / "GAME.PLC", damaged);
  const fs::path target = work / "out";
  const RunResult kept =
      run_pellarc({"extract", "--keep-damaged", "-d", target.string(), (work / "GAME.PLC").string()});
  EXPECT_EQ(kept.status, 1);
  EXPECT_NE(kept.err.find("pellarc: warning: "), std::string::npos) << kept.err;
  EXPECT_NE(kept.err.find("FILE3.DAT: it failed the checksum"), std::string::npos) << kept.err;
  // Entries 3 and 5 are the two that are kept.
  EXPECT_NE(kept.err.find("pellarc: 2 damaged entries were kept (--keep-damaged)"), std::string::npos)
      << kept.err;
  // Entry 3 is stored, so its data bytes map one to one onto file bytes. The kept file is the
  // original with bytes 1,000 to 1,511 zeroed.
  std::string expected = fixture.contents["FILE3.DAT"];
  std::fill_n(expected.begin() + 1000, SECTOR, '\0');
  EXPECT_EQ(read_text(target / "FILE3.DAT"), expected);
  // Entry 5 is stored and cut 2,500 bytes into its data, so it keeps exactly those first 2,500
  // bytes.
  EXPECT_EQ(read_text(target / "FILE5.DAT"), fixture.contents["FILE5.DAT"].substr(0, 2500));
  // Entry 4 lies between the two damages and must still come out whole.
  EXPECT_EQ(read_text(target / "FILE4.DAT"), fixture.contents["FILE4.DAT"]);
}

// Of a compressed entry that the archive ends inside, what its packed
// bytes decode to is kept: a part at the start of the file, all of it right.
TEST(Rescue, KeepDamagedKeepsWhatACutCompressedEntryDecodesTo) {
  Fixture fixture;
  test_support::ScratchDirectory work;
  Bytes damaged = fixture.archive;
  damaged.resize(fixture.entries[3].begin + RECORDS + 4000);  // entry 4 is compressed
  pellarc::write_bytes(work / "GAME.PLC", damaged);
  const fs::path target = work / "out";
  const RunResult kept =
      run_pellarc({"extract", "--keep-damaged", "-d", target.string(), (work / "GAME.PLC").string()});
  EXPECT_EQ(kept.status, 1);
  const std::string file = read_text(target / "FILE4.DAT");
  const std::string& original = fixture.contents["FILE4.DAT"];
  EXPECT_GE(file.size(), 2048u);  // from 4,000 of about 6,700 packed bytes
  EXPECT_LT(file.size(), original.size());
  // What is kept must match the original's start byte for byte, so nothing decoded near the cut
  // may differ.
  EXPECT_EQ(file, original.substr(0, file.size()));
}

TEST(Rescue, AMissingVolumeIsPassedOver) {
  Fixture fixture;
  test_support::ScratchDirectory work;
  constexpr std::int32_t VOLUME = 10000;
  const std::vector<fs::path> paths = pellarc::write_volumes(
      work / "GAME.PLC", pellarc::cut_volumes(fixture.archive, pellarc::VolumeCut{{}, VOLUME, {}, {}, {}}));
  // The intact test below treats this second volume as archive bytes 10,000 to 19,999.
  fs::remove(paths[1]);
  std::vector<std::string> intact;
  // Only entries wholly before byte 10,000 or wholly from byte 20,000 on count as intact. An entry
  // lying wholly inside the missing range is lost too.
  for (std::size_t i = 0; i < fixture.entries.size(); ++i)
    if (fixture.entries[i].end <= VOLUME || fixture.entries[i].begin >= 2 * VOLUME)
      intact.push_back("FILE" + std::to_string(i + 1) + ".DAT");
  // These guard the premise: one intact entry lies before the gap and one after it, so rescue is
  // checked on both sides.
  ASSERT_EQ(intact.front(), "FILE1.DAT");  // before the missing volume
  ASSERT_EQ(intact.back(), "FILE5.DAT");   // after it

  const fs::path target = work / "out";
  const RunResult extracted = run_pellarc({"extract", "-d", target.string(), (work / "GAME.PLC").string()});
  EXPECT_EQ(extracted.status, 1);
  EXPECT_NE(extracted.err.find("volume 2 of "),
            std::string::npos)
      << extracted.err;
  EXPECT_NE(extracted.err.find(" is missing (expected GAME.002 beside it); going on"), std::string::npos)
      << extracted.err;
  // After passing over the volume, the reader reports the byte from which it searches again, as it
  // does for zeroed records.
  EXPECT_NE(extracted.err.find("no sound entry records from byte "), std::string::npos) << extracted.err;
  EXPECT_EQ(files_below(target), intact);
  for (const std::string& name : intact) EXPECT_EQ(read_text(target / name), fixture.contents[name]) << name;
}

}  // namespace
}  // namespace pellarc_test
