// The proof of the archive tool: what `pellarc create` builds, pellarc
// itself lists, describes, tests and extracts, and the real installer
// installs, byte for byte, for every way an archive can be laid out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "pellarc/archive_writer.h"
#include "pellarc_runner.h"
#include "platform/cp437.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;

constexpr const char* FULL_PRODUCT = R"(
archiver_version = "3.20"
archiver_revision = "b"
product_name = "Café Racer"
product_version = "2.10"
product_revision = "a"
subtitle = "The fastest game in town"
install_directory = "\\CAFE"
run_command = "CAFE"
copyright_year = "1994"
copyright_holder = "Racing Software"
publisher = "Racing Software"
notes_line_count = 2
subtitle_after_copyright = true
product_code_mode = 1
note_line_1 = "Needs 640K of memory."
note_line_2 = "Runs from a hard disk only."
product_code = "CR2"
)";

// Format version 4 has no ProductNotes: no notes fields.
constexpr const char* PRODUCT_WITHOUT_NOTES = R"(
product_name = "Café Racer"
install_directory = "\\CAFE"
)";

enum class Stub { none, mz, host };

struct LayoutCase {
  const char* label;
  const char* archive_name;
  std::vector<std::string> create_arguments = {};
  Stub stub = Stub::none;
  bool one_file_only = false;
  std::size_t big_file_size = 0;                 // a random DATA/BIG.BIN, for volumes of diskette size
  std::vector<std::size_t> volume_lengths = {};  // expected, all but the last; empty: one file
  bool product_without_notes = false;
  bool small_files = false;  // for volumes of a few dozen bytes
};

std::string label_of(const testing::TestParamInfo<LayoutCase>& info) { return info.param.label; }

class InteroperationTest : public testing::TestWithParam<LayoutCase> {
 protected:
  // The input tree; every file's time is 12:34:57 on 15 June 1994, stored
  // as 12:34:56 (DOS counts seconds in twos).
  void make_input(const LayoutCase& layout) {
    const std::size_t scale = layout.small_files ? 10 : 1;
    expected_["README.TXT"] = pattern_text(1500 / scale, 1);
    if (!layout.one_file_only) {
      expected_["EMPTY.DAT"] = "";
      expected_["DOCS/MANUAL.TXT"] = pattern_text(40000 / scale / scale, 2);
      expected_["DOCS/PICS/LOGO.BIN"] = random_text(3000 / scale, 3);
    }
    if (layout.big_file_size > 0) expected_["DATA/BIG.BIN"] = random_text(layout.big_file_size, 4);
    for (const auto& [path, text] : expected_) {
      // Stored names are upper-case; the input may be in any case.
      const fs::path input_path = input.path() / (path == "README.TXT" ? "readme.txt" : path);
      put_file(input_path, text);
      set_mtime(input_path, local_time(1994, 6, 15, 12, 34, 57));
    }
    put_file(product_file, layout.product_without_notes ? PRODUCT_WITHOUT_NOTES : FULL_PRODUCT);
  }

  void expect_files(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& [path, text] : expected_) {
      names.push_back(path);
      EXPECT_EQ(read_text(root / path), text) << path;
      EXPECT_EQ(mtime_of(root / path), local_time(1994, 6, 15, 12, 34, 56)) << path;
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files_below(root), names);
  }

  test_support::ScratchDirectory input;
  test_support::ScratchDirectory work;
  fs::path product_file = work / "product.toml";
  std::map<std::string, std::string> expected_;
};

TEST_P(InteroperationTest, CreatedArchiveIsReadByPellarcAndInstalledByPinstall) {
  const LayoutCase& layout = GetParam();
  make_input(layout);
  const fs::path archive = work / layout.archive_name;
  std::vector<std::string> create{"create", "-o", archive.string(), "--product", product_file.string()};
  create.insert(create.end(), layout.create_arguments.begin(), layout.create_arguments.end());
  if (layout.stub == Stub::mz) {
    pellarc::write_bytes(work / "STUB.EXE", pellarc::mz_stub(1000));
    create.insert(create.end(), {"--sfx", (work / "STUB.EXE").string()});
  }
  if (layout.stub == Stub::host) create.insert(create.end(), {"--sfx", PINSTALL_BINARY});
  create.push_back(input.path().string());
  const RunResult created = run_pellarc(create);
  ASSERT_EQ(created.status, 0) << created.err;

  // Volume files by the naming rule, each as long as asked.
  for (std::size_t i = 0; i < layout.volume_lengths.size(); ++i) {
    const fs::path volume =
        i == 0 ? archive : fs::path(pellarc::volume_file_name(archive.string(), static_cast<int>(i + 1)));
    EXPECT_EQ(fs::file_size(volume), layout.volume_lengths[i]) << volume;
  }
  const int volume_count =
      layout.volume_lengths.empty() ? 0 : static_cast<int>(layout.volume_lengths.size()) + 1;
  if (volume_count > 0) {
    EXPECT_TRUE(fs::exists(pellarc::volume_file_name(archive.string(), volume_count)));
  }

  const RunResult listed = run_pellarc({"list", archive.string()});
  EXPECT_EQ(listed.status, 0) << listed.err;
  for (const auto& [path, text] : expected_) EXPECT_NE(listed.out.find(path), std::string::npos) << path;

  const RunResult info = run_pellarc({"info", "--json", archive.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  const nlohmann::json product = nlohmann::json::parse(info.out);
  EXPECT_EQ(product["product_name"], "Café Racer");
  EXPECT_EQ(product["volume_count"], volume_count);
  EXPECT_EQ(product["entry_count"], expected_.size());

  const RunResult tested = run_pellarc({"test", archive.string()});
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(tested.err, "");

  const RunResult extracted = run_pellarc({"extract", "-d", (work / "extracted").string(), archive.string()});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  expect_files(work / "extracted");

  const fs::path drive_c = work / "c";
  fs::create_directory(drive_c);
  const RunResult installed =
      layout.stub == Stub::host ? run_program(archive.string(), {"--drive", "C=" + drive_c.string(), "/AUTO"})
                                : install_unattended(archive, drive_c);
  EXPECT_EQ(installed.status, 1) << installed.err;
  expect_files(drive_c / "CAFE");
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, InteroperationTest,
    testing::Values(LayoutCase{.label = "OneFile", .archive_name = "GAME.PLC", .one_file_only = true},
                    LayoutCase{.label = "DisketteVolumes",
                               .archive_name = "GAME.PLC",
                               .create_arguments = {"--volume-size", "1.44M"},
                               .big_file_size = 3'200'000,
                               .volume_lengths = {1'457'664, 1'457'664}},
                    // Cuts fall inside ProductInfo, ProductNotes and every kind of entry record.
                    LayoutCase{.label = "TinyVolumes",
                               .archive_name = "GAME.PLC",
                               .create_arguments = {"--volume-size", "97", "--method", "stored"},
                               .volume_lengths = std::vector<std::size_t>(17, 97),
                               .small_files = true},
                    LayoutCase{.label = "MzStub", .archive_name = "SETUP.EXE", .stub = Stub::mz},
                    LayoutCase{.label = "MzStubInVolumes",
                               .archive_name = "SETUP.EXE",
                               .create_arguments = {"--volume-size", "20000", "--method", "stored"},
                               .stub = Stub::mz,
                               .volume_lengths = {20000, 20000}},
                    LayoutCase{.label = "HostStub", .archive_name = "GAME.run", .stub = Stub::host},
                    LayoutCase{.label = "FormatVersion4",
                               .archive_name = "OLD.PLC",
                               .create_arguments = {"--format-version", "4", "--method", "lzhuf"},
                               .product_without_notes = true}),
    label_of);

// Names with every byte above 127 of code page 437, in a file name and a
// subdirectory: the installer and the archive tool write the same UTF-8
// names, each byte its code page 437 character. Each entry has a
// directory of its own, since some of the bytes are one letter in two
// cases, which the installer takes for one name.
TEST(HostNames, BothProgramsWriteEveryCodePageByteAsItsCharacter) {
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.product_name, "Names");
  pellarc::put_text(blueprint.product.install_directory, "\\NAMES");
  std::vector<std::string> expected;
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const std::string dos_byte(1, static_cast<char>(byte));
    char directory[8];
    std::snprintf(directory, sizeof directory, "B%02X", byte);
    pellarc::EntrySpec entry;
    entry.subdirectory_1 = directory;
    entry.subdirectory_2 = "S" + dos_byte;
    entry.name = "N" + dos_byte + ".DAT";
    entry.data = {static_cast<std::uint8_t>(byte)};
    blueprint.entries.push_back(entry);
    const std::string character(pinstall::cp437_text(static_cast<std::uint8_t>(byte)));
    expected.push_back(std::string(directory) + "/S" + character + "/N" + character + ".DAT");
  }
  std::sort(expected.begin(), expected.end());

  test_support::ScratchDirectory work;
  const fs::path archive = work / "NAMES.PLC";
  pellarc::write_bytes(archive, pellarc::build_archive(blueprint));
  fs::create_directory(work / "C");
  const RunResult installed = install_unattended(archive, work / "C");
  EXPECT_EQ(installed.status, 1) << installed.err;
  EXPECT_EQ(files_below(work / "C" / "NAMES"), expected);
  const RunResult extracted = run_pellarc({"extract", "-d", (work / "OUT").string(), archive.string()});
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(files_below(work / "OUT"), expected);
}

}  // namespace
}  // namespace pellarc_test
