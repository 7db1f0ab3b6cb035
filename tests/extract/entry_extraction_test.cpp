// One archive entry into one installed file: its path below the
// destination, its bytes, running checksum and counter, its stored date
// and time, every error it can end in, and the names an archive must not
// use to reach outside the destination.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_fixtures.h"
#include "common/installer_state.h"
#include "extract/entry_extraction.h"
#include "platform/console.h"
#include "platform/drive_map.h"
#include "support/test_support.h"

using namespace pinstall;

namespace {

namespace fs = std::filesystem;

// 14:35:58 on 23 November 1993, DOS packed.
constexpr std::uint16_t STAMP_DATE = ((1993 - 1980) << 9) | (11 << 5) | 23;
constexpr std::uint16_t STAMP_TIME = (14 << 11) | (35 << 5) | (58 / 2);
constexpr int COUNTER_ROW = 20;
constexpr std::uint32_t INSTALLED_BEFORE = 1000;
// extract_entry returned instead of ending the run.
constexpr int RETURNED = -1000;

pellarc::EntrySpec entry(const std::string& name, pellarc::Bytes data = {'d', 'a', 't', 'a'},
                         std::uint16_t method = METHOD_STORED) {
  pellarc::EntrySpec blueprint = archive_test::stored_entry(name, std::move(data));
  blueprint.method = method;
  blueprint.file_date = STAMP_DATE;
  blueprint.file_time = STAMP_TIME;
  return blueprint;
}

// The stamp of a file read back in local time.
std::string stamp_of(const fs::path& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return "no file";
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}
constexpr const char* STAMP_TEXT = "1993-11-23 14:35:58";

// A scratch root holding drive C ("c", with the destination C:\PROD) and
// whatever lies outside the drive.
class EntryExtractionTest : public ::testing::Test {
 protected:
  void SetUp() override { start_case(); }
  void TearDown() override { test_support::start_fresh_run(); }

  void start_case() {
    test_support::start_fresh_run();
    root = std::make_unique<test_support::ScratchDirectory>();
    fs::create_directories(product_directory());
    ASSERT_TRUE(map_drive('C', (root->path() / "c").c_str()));
    set_destination("C:\\PROD");
    state.bytes_installed = INSTALLED_BEFORE;
    move_cursor(1, COUNTER_ROW);
  }

  fs::path product_directory() const { return root->path() / "c" / "PROD"; }

  void set_destination(const char* destination) {
    ASSERT_TRUE(copy_text(state.destination_path, destination));
  }

  // Writes and opens an archive of these entries, at its first EntryHeader.
  void open_entries(const std::vector<pellarc::EntrySpec>& entries) {
    pellarc::write_bytes(root->path() / "PRODUCT.PLC", pellarc::build_archive(archive_test::sample_spec(entries)));
    archive_test::open_archive(root->path() / "PRODUCT.PLC");
  }

  // The next entry's records into the state, as the installation loop reads them.
  static void load_next_entry() {
    std::uint8_t records[ENTRY_RECORDS_SIZE];
    read_archive(records, ENTRY_HEADER_SIZE, 1);
    state.entry_header = parse_entry_header(records);
    read_archive(records, ENTRY_INFO_SIZE, 1);
    state.entry_info = parse_entry_info(records);
  }

  static int extract_next() {
    load_next_entry();
    try {
      extract_entry();
      put_entry_in_place();
    } catch (const test_support::ProcessEnded& ended) {
      return ended.status;
    }
    return RETURNED;
  }

  // Everything below the scratch root except the archive.
  std::set<std::string> everything() const {
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(root->path()))
      names.insert(fs::relative(item.path(), root->path()).generic_string());
    names.erase("PRODUCT.PLC");
    return names;
  }

  std::unique_ptr<test_support::ScratchDirectory> root;
};

TEST_F(EntryExtractionTest, ErrorPositions) {
  struct Case {
    const char* what;
    pellarc::EntrySpec entry;
    std::function<void(const fs::path& product)> prepare;
    int error_class, position;
  };
  auto with_magic = [](std::array<char, 4> magic) {
    pellarc::EntrySpec blueprint = entry("A.TXT");
    blueprint.subdirectory_1 = "DATA";
    blueprint.chunk_magic = magic;
    return blueprint;
  };
  auto in_data = [](pellarc::EntrySpec blueprint) {
    blueprint.subdirectory_1 = "DATA";
    return blueprint;
  };
  auto nothing = [](const fs::path&) {};
  std::vector<Case> cases = {
      {"magic byte 1", with_magic({'X', 'U', 'N', 'K'}), nothing, 1, 2},
      {"magic byte 2", with_magic({'C', 'X', 'N', 'K'}), nothing, 1, 2},
      {"magic byte 3", with_magic({'C', 'U', 'X', 'K'}), nothing, 1, 2},
      {"magic byte 4", with_magic({'C', 'U', 'N', 'X'}), nothing, 1, 2},
      {"a directory in the way of the file", entry("A.TXT"),
       [](const fs::path& product) { fs::create_directory(product / "A.TXT"); }, 2, 1},
      {"a file in the way of the subdirectory", in_data(entry("A.TXT")),
       [](const fs::path& product) { test_support::write_file(product / "DATA", {'x'}); }, 2, 1},
      {"method 1", entry("A.TXT", {1, 2, 3}, METHOD_UNSUPPORTED), nothing, 3, 5},
      {"method 7", entry("A.TXT", {1, 2, 3}, 7), nothing, 3, 2},
  };
  // The owner's permissions bind everybody but root.
  if (geteuid() != 0) {
    cases.push_back({"a read-only directory", entry("A.TXT"),
                     [](const fs::path& product) { fs::permissions(product, fs::perms::owner_read |
                                                                              fs::perms::owner_exec); },
                     2, 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    start_case();
    open_entries({c.entry});
    c.prepare(product_directory());
    // Nothing of the entry stays: a file staged and not put in place goes.
    const std::set<std::string> before = everything();
    EXPECT_TRUE(archive_test::ends_with_error(c.error_class, c.position, [] {
      load_next_entry();
      extract_entry();
    }));
    EXPECT_EQ(everything(), before);
  }
}

// Writing into a drive that fills up, stored or decoded: needs a small
// file system of its own, which only root can mount.
TEST_F(EntryExtractionTest, FullDiskEndsTheWrite) {
  const fs::path small = root->path() / "small";
  fs::create_directory(small);
  if (geteuid() != 0 || mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a full disk needs a 64 KiB tmpfs, which this user cannot mount";
  // Unmounted however the test ends, before the scratch root is removed.
  struct Unmount {
    const fs::path& point;
    ~Unmount() {
      test_support::start_fresh_run();  // closes the file written there
      umount2(point.c_str(), MNT_DETACH);
    }
  } unmount{small};
  for (const std::uint16_t method : {METHOD_STORED, METHOD_LZHUF}) {
    SCOPED_TRACE(method);
    test_support::start_fresh_run();
    fs::create_directories(small / "PROD");
    ASSERT_TRUE(map_drive('C', small.c_str()));
    set_destination("C:\\PROD");
    open_entries({entry("BIG.DAT", archive_test::pattern(200000), method)});
    EXPECT_TRUE(archive_test::ends_with_error(2, 3, [] {
      load_next_entry();
      extract_entry();
    }));
    // Nothing of the file stays, under its name or any other.
    EXPECT_TRUE(fs::is_empty(small / "PROD"));
    test_support::start_fresh_run();
  }
}

TEST_F(EntryExtractionTest, PathBelowTheDestination) {
  struct Case {
    const char* destination;
    const char* subdirectory_1;
    const char* subdirectory_2;
    std::vector<std::string> existing;  // directories below the scratch root
    std::set<std::string> made;         // what is there afterwards, besides c, c/PROD and d
  };
  const Case cases[] = {
      {"C:\\PROD", "", "", {}, {"c/PROD/A.TXT"}},
      {"D:\\", "", "", {}, {"d/A.TXT"}},
      {"C:\\PROD", "DATA", "SUB", {}, {"c/PROD/DATA", "c/PROD/DATA/SUB", "c/PROD/DATA/SUB/A.TXT"}},
      {"C:\\PROD", "DATA", "SUB", {"c/PROD/DATA/SUB"}, {"c/PROD/DATA", "c/PROD/DATA/SUB", "c/PROD/DATA/SUB/A.TXT"}},
      {"C:\\PROD", "", "SUB", {}, {"c/PROD/SUB", "c/PROD/SUB/A.TXT"}},
      {"C:\\PROD", "DATA", "", {}, {"c/PROD/DATA", "c/PROD/DATA/A.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.destination) + " " + c.subdirectory_1 + " " + c.subdirectory_2);
    start_case();
    for (const std::string& directory : c.existing) fs::create_directories(root->path() / directory);
    fs::create_directory(root->path() / "d");
    ASSERT_TRUE(map_drive('D', (root->path() / "d").c_str()));
    set_destination(c.destination);
    pellarc::EntrySpec blueprint = entry("A.TXT");
    blueprint.subdirectory_1 = c.subdirectory_1;
    blueprint.subdirectory_2 = c.subdirectory_2;
    open_entries({blueprint});
    EXPECT_EQ(extract_next(), RETURNED);
    std::set<std::string> expected = c.made;
    expected.insert({"c", "c/PROD", "d"});
    EXPECT_EQ(everything(), expected);
  }
}

TEST_F(EntryExtractionTest, BytesChecksumCounterAndStamp) {
  struct Case {
    std::size_t size;
    std::uint16_t method;
  };
  const Case cases[] = {{0, METHOD_STORED},     {1, METHOD_STORED}, {16384, METHOD_STORED}, {16385, METHOD_STORED},
                        {40000, METHOD_STORED}, {0, METHOD_LZHUF},  {20000, METHOD_LZHUF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes, method " + std::to_string(c.method));
    start_case();
    pellarc::EntrySpec first = entry("FIRST.DAT", archive_test::pattern(c.size), c.method);
    // Nothing at all behind an empty compressed entry's ChunkHeader.
    if (c.method == METHOD_LZHUF && c.size == 0) first.packed_payload = pellarc::Bytes{};
    const pellarc::EntrySpec next = entry("NEXT.DAT", archive_test::pattern(300, 7));
    open_entries({first, next});

    EXPECT_EQ(extract_next(), RETURNED);
    EXPECT_EQ(test_support::read_file(product_directory() / "FIRST.DAT"), first.data);
    EXPECT_EQ(state.running_crc, c.size == 0 ? 0xFFFF : state.entry_info.checksum);
    EXPECT_EQ(state.bytes_installed, INSTALLED_BEFORE + c.size);
    char counter[32];
    std::snprintf(counter, sizeof counter, "%8lu", static_cast<unsigned long>(INSTALLED_BEFORE + c.size));
    // A stored copy rewrites the counter once per block, so never for no bytes.
    const bool rewritten = !(c.method == METHOD_STORED && c.size == 0);
    EXPECT_EQ(test_support::screen_line(COUNTER_ROW), rewritten ? std::string(31, ' ') + counter : "");
    EXPECT_EQ(stamp_of(product_directory() / "FIRST.DAT"), STAMP_TEXT);

    // The archive stands at the next entry.
    EXPECT_EQ(extract_next(), RETURNED);
    EXPECT_EQ(test_support::read_file(product_directory() / "NEXT.DAT"), next.data);
  }
}

// Each name field must be one plain component: anything else could place
// a file outside the destination, and ends the run before anything of the
// entry exists.
TEST_F(EntryExtractionTest, NamesThatAreNotPlainComponentsAreRefused) {
  const std::vector<std::string> bad = {"..", ".", ".SSH", ".BASHRC", "...", "..\\OUT", "\\", "\\OUT", "/", "/tmp", "C:X", "C:", "A\x01" "B",
                                        "\x1b[2J", "\x7f"};
  struct Case {
    std::string name, subdirectory_1, subdirectory_2;
  };
  std::vector<Case> cases = {{"", "", ""}, {"", "DATA", "SUB"}};
  for (const std::string& value : bad) {
    cases.push_back({value, "", ""});
    cases.push_back({"A.TXT", value, ""});
    cases.push_back({"A.TXT", "DATA", value});
    cases.push_back({"A.TXT", "", value});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\", subdirectories \"" + c.subdirectory_1 + "\" \"" + c.subdirectory_2 +
                 "\"");
    start_case();
    pellarc::EntrySpec blueprint = entry(c.name);
    blueprint.subdirectory_1 = c.subdirectory_1;
    blueprint.subdirectory_2 = c.subdirectory_2;
    open_entries({blueprint});
    const std::set<std::string> before = everything();
    EXPECT_TRUE(archive_test::ends_with_error(1, 3, [] {
      load_next_entry();
      extract_entry();
    }));
    EXPECT_EQ(everything(), before);
  }
}

TEST_F(EntryExtractionTest, NeverWritesThroughALinkInTheDestination) {
  struct Case {
    const char* link_name;
    bool target_exists;
  };
  for (const Case& c : {Case{"A.TXT", true}, Case{"a.txt", true}, Case{"A.TXT", false}}) {
    SCOPED_TRACE(std::string(c.link_name) + (c.target_exists ? ", target exists" : ", no target"));
    start_case();
    const fs::path outside = root->path() / "outside.txt";
    if (c.target_exists) test_support::write_file(outside, test_support::bytes_of("keep me"));
    fs::create_symlink(outside, product_directory() / c.link_name);
    open_entries({entry("A.TXT")});
    EXPECT_TRUE(archive_test::ends_with_error(2, 1, [] {
      load_next_entry();
      extract_entry();
    }));
    if (c.target_exists) {
      EXPECT_EQ(test_support::read_file(outside), test_support::bytes_of("keep me"));
    } else {
      EXPECT_FALSE(fs::exists(outside));
    }
  }
}

}  // namespace
