// Archives found by what a file holds, not by its name: at byte 0, behind
// an MZ image (an "MZ" signature, whatever the name) or an ELF image; and
// `pellarc scan`, which finds every archive at any offset of a file.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using pellarc::Bytes;

// Builds a whole archive in memory, with entries FILE0.DAT, FILE1.DAT and so on. Each entry's data
// comes from pattern_text with the arguments 500 + i and i, so no two entries are built from the
// same arguments. The format version defaults to 5, and a caller can pass 4.
Bytes archive_of(const std::string& product_name, std::size_t entries, std::uint16_t format_version = 5) {
  pellarc::ArchiveSpec blueprint;
  blueprint.format_version = format_version;
  pellarc::put_text(blueprint.product.product_name, product_name);
  for (std::size_t i = 0; i < entries; ++i) {
    pellarc::EntrySpec entry;
    entry.name = "FILE" + std::to_string(i) + ".DAT";
    const std::string data = pattern_text(500 + i, static_cast<unsigned>(i));
    entry.data.assign(data.begin(), data.end());
    blueprint.entries.push_back(entry);
  }
  return pellarc::build_archive(blueprint);
}

// Concatenates the parts in the order given. The archive offsets the tests expect are therefore
// just the summed sizes of the parts placed before each archive.
Bytes joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One file to probe: the name it is written under, its whole contents, and the offset that `info
// --json` must report as archive_start.
struct Placement {
  const char* name;
  Bytes bytes;
  std::uint64_t archive_start;
};

TEST(FindingArchives, AnyNameIsReadByItsContent) {
  test_support::ScratchDirectory work;
  const Bytes archive = archive_of("Game", 2);
  // The names give no hint of the layout: SETUP.BIN carries an MZ stub, while ARCHIVE.EXE has none
  // and starts with the archive at byte 0. So the expected start of 1536 or 4000 can only come
  // from reading the bytes.
  for (const Placement& placement :
       {Placement{"SETUP.BIN", joined({pellarc::mz_stub(1536), archive}), 1536},
        Placement{"renamed.run.old", joined({pellarc::elf_stub(4000), archive}), 4000},
        Placement{"ARCHIVE.EXE", archive, 0}, Placement{"DATA", archive, 0}}) {
    const fs::path path = work / placement.name;
    pellarc::write_bytes(path, placement.bytes);
    const RunResult tested = run_pellarc({"test", path.string()});
    EXPECT_EQ(tested.status, 0) << placement.name << tested.err;
    const RunResult info = run_pellarc({"info", "--json", path.string()});
    ASSERT_EQ(info.status, 0) << placement.name << info.err;
    EXPECT_EQ(nlohmann::json::parse(info.out)["archive_start"], placement.archive_start) << placement.name;
  }
  // 600 bytes of 'x' have no magic at offset 0. `list` must exit with status 1 and point the user
  // to `scan` instead of searching the file itself.
  pellarc::write_bytes(work / "NOTES.TXT", Bytes(600, 'x'));
  const RunResult refused = run_pellarc({"list", (work / "NOTES.TXT").string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("NOTES.TXT: is not a PELLARC archive (no \"PLRC\" at offset 0; pellarc scan looks"),
            std::string::npos)
      << refused.err;
}

TEST(FindingArchives, ScanListsEveryArchiveAtAnyOffset) {
  test_support::ScratchDirectory work;
  const Bytes first = archive_of("First Game", 3);
  const Bytes second = archive_of("Second \x82", 1, 4);  // é in code page 437
  Bytes cut = archive_of("Cut Game", 4);
  // The product info claims 3 volumes, but only the first 600 bytes are kept. Scan must still
  // report the archive, taking "3 volumes" from its product info rather than from the data that
  // follows.
  pellarc::change_product_info(cut, [](pinstall::ProductInfo& product) { product.volume_count = 3; });
  cut.resize(600);  // the first volume ends inside the first entry
  // A dump: noise, an archive, zeros, a self-extracting file, a magic
  // that begins no archive, the first volume of a cut archive.
  const Bytes noise(1000, 0x5A);
  const Bytes zeros(777, 0);
  // The magic "PLRC" followed by a few bytes that begin no archive. The expected scan output has
  // exactly three lines, so scan must not report anything at this offset.
  const Bytes false_magic{'P', 'L', 'R', 'C', 5, 0, 1, 0, 'x', 'y'};
  const Bytes dump =
      joined({noise, first, zeros, pellarc::mz_stub(600), second, false_magic, Bytes(400, 0), cut});
  pellarc::write_bytes(work / "DISK.IMG", dump);
  pellarc::write_bytes(work / "EMPTY.IMG", zeros);

  // Offsets are sums of what precedes each archive. The second archive sits after 1000 bytes of
  // noise, the first archive, 777 zeros and the 600-byte stub. The cut archive sits after the
  // second archive, the 10 bytes of false_magic and 400 zeros.
  const std::uint64_t second_at = 1000 + first.size() + 777 + 600;
  const std::uint64_t cut_at = second_at + second.size() + false_magic.size() + 400;
  const RunResult scanned = run_pellarc({"scan", (work / "DISK.IMG").string()});
  EXPECT_EQ(scanned.status, 0) << scanned.err;
  const std::string file = (work / "DISK.IMG").string();
  EXPECT_EQ(scanned.out,
            file + ": offset 1000: format version 5, \"First Game\", 3 entries, one file\n" + file + ": offset " +
                std::to_string(second_at) + ": format version 4, \"Second é\", 1 entry, one file\n" + file +
                ": offset " + std::to_string(cut_at) + ": format version 5, \"Cut Game\", 4 entries, 3 volumes\n");

  // Two files in one run: EMPTY.IMG (777 zeros) holds no archive. That alone makes the exit status
  // 1, even though DISK.IMG has three archives, and stderr counts the files without one.
  const RunResult json = run_pellarc({"scan", "--json", (work / "EMPTY.IMG").string(), file});
  EXPECT_EQ(json.status, 1);
  EXPECT_NE(json.err.find("EMPTY.IMG: no archive found"), std::string::npos) << json.err;
  EXPECT_NE(json.err.find("pellarc: 1 file without an archive"), std::string::npos) << json.err;
  // The JSON output is one object per line. EMPTY.IMG adds no line, so the second line describes
  // DISK.IMG's second archive.
  const std::size_t second_start = json.out.find('\n') + 1;
  const nlohmann::json second_line =
      nlohmann::json::parse(json.out.substr(second_start, json.out.find('\n', second_start) - second_start));
  EXPECT_EQ(second_line["offset"], second_at);
  EXPECT_EQ(second_line["entry_count"], 1);
  EXPECT_EQ(second_line["product_name"], "Second é");
}

}  // namespace
}  // namespace pellarc_test
