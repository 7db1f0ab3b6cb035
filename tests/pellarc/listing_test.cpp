// What `pellarc list` and `pellarc info` show for one archive, as text and
// as JSON read back; texts from the archive arrive as UTF-8 with their
// control bytes replaced.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using pellarc::Bytes;

// Wraps a name, text data and compression method into an entry spec, leaving every other field at
// its default.
pellarc::EntrySpec entry(const std::string& name, const std::string& data, std::uint16_t method) {
  pellarc::EntrySpec blueprint;
  blueprint.name = name;
  blueprint.data = Bytes(data.begin(), data.end());
  blueprint.method = method;
  return blueprint;
}

class ListingTest : public testing::Test {
 protected:
  // Builds one blueprint and writes it twice: as format version 5 to GAME.PLC, then with only
  // format_version changed to 4 to OLD.PLC. Both archives therefore share their product and
  // entries. The product name holds code page 437 bytes that the output must convert to UTF-8 or
  // replace.
  void SetUp() override {
    pellarc::ArchiveSpec blueprint;
    pellarc::put_text(blueprint.product.product_name, "Caf\x82 \x07Racer");  // é and a bell in code page 437
    pellarc::put_text(blueprint.product.install_directory, "\\GAME");
    blueprint.product.notes_line_count = 1;
    pellarc::put_text(blueprint.notes.product_code, "CR2");
    blueprint.entries.push_back(entry("README.TXT", "hello\r\n", pinstall::METHOD_STORED));
    // A DOS time keeps hours in its top five bits, so 12 << 11 is 12:00:00 with minutes and
    // seconds at zero.
    blueprint.entries.back().file_time = 12 << 11;
    blueprint.entries.push_back(entry("X.DAT", std::string(5000, 'x'), pinstall::METHOD_STORED));
    blueprint.entries.back().subdirectory_1 = "DOCS";
    blueprint.entries.back().subdirectory_2 = "PICS";
    blueprint.entries.back().file_time = 0x7A3C;  // 15:17:56
    blueprint.entries.back().file_date = 0x1C2F;  // 1994-01-15
    blueprint.entries.push_back(entry("PROG.EXE", pattern_text(3000, 5), pinstall::METHOD_LZHUF));
    pellarc::write_bytes(archive, pellarc::build_archive(blueprint));
    blueprint.format_version = 4;
    pellarc::write_bytes(old_archive, pellarc::build_archive(blueprint));
  }

  test_support::ScratchDirectory work;
  fs::path archive = work / "GAME.PLC";
  fs::path old_archive = work / "OLD.PLC";
};

TEST_F(ListingTest, ListShowsOneLinePerEntry) {
  const RunResult listed = run_pellarc({"list", archive.string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  // For the two stored entries, Packed is 10 bytes above Size (7 to 17, 5000 to 5010). PROG.EXE is
  // checked only up to its size, since its lzhuf packed size and checksum are not fixed by this
  // test.
  const std::string expected_start =
      "      Size     Packed  Method   Date       Time      Check Path\n"
      "         7         17  stored   1994-06-15 12:00:00  122B  README.TXT\n"
      "      5000       5010  stored   1994-01-15 15:17:56  3A5C  DOCS/PICS/X.DAT\n"
      "      3000 ";
  EXPECT_EQ(listed.out.substr(0, expected_start.size()), expected_start);
  EXPECT_NE(listed.out.find("  lzhuf    1994-06-15 12:00:00  "), std::string::npos);
  // The footer totals the unpacked sizes: 7 + 5000 + 3000 = 8007 bytes over 3 entries.
  EXPECT_NE(listed.out.find("  PROG.EXE\n3 entries, 8007 bytes\n"), std::string::npos) << listed.out;
}

TEST_F(ListingTest, ListJsonReadsBack) {
  const RunResult listed = run_pellarc({"list", "--json", archive.string()});
  ASSERT_EQ(listed.status, 0) << listed.err;
  const nlohmann::json listing = nlohmann::json::parse(listed.out);
  ASSERT_EQ(listing["entries"].size(), 3u);
  // The second entry, the one stored with two subdirectory levels.
  const nlohmann::json& x = listing["entries"][1];
  EXPECT_EQ(x["path"], "DOCS/PICS/X.DAT");
  EXPECT_EQ(x["subdirectory_2"], "PICS");
  EXPECT_EQ(x["size"], 5000);
  EXPECT_EQ(x["packed_size"], 5010);
  EXPECT_EQ(x["method_name"], "stored");
  EXPECT_EQ(x["date"], "1994-01-15");
  EXPECT_EQ(x["time"], "15:17:56");
  EXPECT_EQ(x["checksum"], 0x3A5C);
  EXPECT_EQ(listing["entries"][2]["method_name"], "lzhuf");
}

TEST_F(ListingTest, InfoShowsEveryFieldWithArchiveTextsMadeSafe) {
  const RunResult info = run_pellarc({"info", archive.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  // 0x82 becomes é, and the bell is replaced by U+FFFD (bytes EF BF BD). The backslash of \GAME is
  // doubled inside the quoted value. 9216 and 12288 equal the three sizes rounded up to 1024- and
  // 2048-byte multiples (1024+5120+3072 and 2048+6144+4096). 2147483647 is the largest signed
  // 32-bit value.
  for (const char* line :
       {"product_name = \"Café \xEF\xBF\xBDRacer\"\n", "install_directory = \"\\\\GAME\"\n",
        "# total_size = 8007 (computed)\n", "# space_needed_small_clusters = 9216 (computed)\n",
        "# space_needed_large_clusters = 12288 (computed)\n", "notes_line_count = 1\n",
        "# volume_size = 2147483647 (computed)\n", "product_code = \"CR2\"\n"})
    EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
  // Besides being replaced in the name, no raw bell byte may reach the output anywhere.
  EXPECT_EQ(info.out.find('\x07'), std::string::npos);
}

TEST_F(ListingTest, InfoJsonHasEveryFieldAndNoNotesInFormatVersion4) {
  // The same checks run on both archives. Every key must be present even in format version 4,
  // where product_code is JSON null rather than absent.
  for (const fs::path& path : {archive, old_archive}) {
    const RunResult info = run_pellarc({"info", "--json", path.string()});
    ASSERT_EQ(info.status, 0) << info.err;
    const nlohmann::json fields = nlohmann::json::parse(info.out);
    for (const char* name : {"archiver_version",
                             "archiver_revision",
                             "product_version",
                             "product_revision",
                             "product_name",
                             "subtitle",
                             "install_directory",
                             "run_command",
                             "directory_alias",
                             "copyright_year",
                             "copyright_holder",
                             "support_phone",
                             "total_size",
                             "space_needed_small_clusters",
                             "space_needed_large_clusters",
                             "volume_count",
                             "notes_line_count",
                             "hide_copyright",
                             "subtitle_after_copyright",
                             "publisher",
                             "product_code_mode",
                             "volume_size",
                             "note_line_1",
                             "note_line_2",
                             "product_code"})
      EXPECT_TRUE(fields.contains(name)) << name;
    EXPECT_EQ(fields["product_name"], "Café \xEF\xBF\xBDRacer");
    const bool has_notes = path == archive;
    EXPECT_EQ(fields["format_version"], has_notes ? 5 : 4);
    EXPECT_EQ(fields["product_code"], has_notes ? nlohmann::json("CR2") : nlohmann::json(nullptr));
  }
}

// DOS stamps start in 1980: an older file is stored as the first moment,
// with a warning.
TEST(CreateStamps, TimeBefore1980IsClampedWithAWarning) {
  // 08:00 on 1 March 1975 in local time lies before the DOS date range. Create must still succeed,
  // warn once for the file, and store 1980-01-01 00:00:00, which `list` then shows.
  test_support::ScratchDirectory input;
  test_support::ScratchDirectory work;
  put_file(input.path() / "OLD.TXT", "old");
  set_mtime(input.path() / "OLD.TXT", local_time(1975, 3, 1, 8, 0, 0));
  const RunResult created = run_pellarc({"create", "-o", (work / "A.PLC").string(), input.path().string()});
  EXPECT_EQ(created.status, 0);
  EXPECT_NE(
      created.err.find("OLD.TXT: modification time outside 1980 to 2107; stored as 1980-01-01 00:00:00"),
      std::string::npos)
      << created.err;
  EXPECT_NE(run_pellarc({"list", (work / "A.PLC").string()}).out.find("1980-01-01 00:00:00"),
            std::string::npos);
}

}  // namespace
}  // namespace pellarc_test
