// The file search: ordinary files only, names matched without regard to
// case, in the order the files were created.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace pinstall;
using test_support::bytes_of;
using test_support::write_file;

namespace {

class FindTest : public ScratchDriveC {
 protected:
  void SetUp() override {
    ScratchDriveC::SetUp();
    write_file(scratch / "B.TXT", bytes_of("b"));
    write_file(scratch / "a.dat", bytes_of("a"));
    write_file(scratch / "Readme.txt", bytes_of("r"));
    write_file(scratch / ".hidden", bytes_of("h"));
    fs::create_directory(scratch / "SUB.TXT");  // a directory named like a file
    write_file(scratch / "SUB.TXT" / "inner.txt", bytes_of("i"));
    fs::create_symlink(scratch / "B.TXT", scratch / "LINK.TXT");
    ASSERT_EQ(mkfifo((scratch / "PIPE.TXT").c_str(), 0600), 0);
  }

  // Every name the search yields, sorted; a search runs on after its end
  // only to say so again.
  static std::vector<std::string> found(const std::string& pattern) {
    std::vector<std::string> names;
    FindResult result{};
    for (int status = find_first(pattern.c_str(), result); status == 0 && names.size() < 20;
         status = find_next(result))
      names.emplace_back(result.name);
    EXPECT_NE(find_next(result), 0) << pattern;
    std::sort(names.begin(), names.end());
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(FindTest, ListsMatchingOrdinaryFilesOnly) {
  const std::pair<const char*, Names> cases[] = {
      {"C:\\*.*", {"B.TXT", "Readme.txt", "a.dat"}},
      {"C:\\readme.TXT", {"Readme.txt"}},
      {"C:\\*.TXT", {"B.TXT", "Readme.txt"}},
      {"C:\\?.*", {"B.TXT", "a.dat"}},
      {"C:*.dat", {"a.dat"}},
      {"c:/sub.txt/*.*", {"inner.txt"}},
      {"C:\\SUB.TXT\\INNER.TXT", {"inner.txt"}},
      {"C:\\NOPE\\*.*", {}},
      {"C:\\.hidden", {}},
      {"C:\\LINK.TXT", {}},
      {"C:\\PIPE.TXT", {}},
      {"C:\\SUB.TXT", {}},
      {"C:\\", {}},
      {"Q:\\*.*", {}},
  };
  for (const auto& [pattern, expected] : cases) EXPECT_EQ(found(pattern), expected) << pattern;
  EXPECT_EQ(found(host("*.DAT")), Names{"a.dat"});
}

TEST_F(FindTest, OpeningFilesDuringASearchDoesNotDisturbIt) {
  FindResult result{};
  ASSERT_EQ(find_first("C:\\*.*", result), 0);
  Names names{result.name};
  // Case-insensitive lookups scan directories too.
  Stream* stream = open_stream("C:\\readme.TXT", "rb");
  ASSERT_NE(stream, nullptr);
  close_stream(stream);
  while (find_next(result) == 0) names.emplace_back(result.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Names{"B.TXT", "Readme.txt", "a.dat"}));
}

// Files come in the order they were made, not in the host's listing order
// (a hash of the name on ext4, newest first on tmpfs): twenty files made
// one after another, each born later than the one before, then forty more,
// so that the listing order puts others first and the search reads the
// directory for more than one batch.
TEST_F(FindTest, ListsFilesInTheOrderTheyWereMade) {
  const fs::path directory = scratch / "ORDER";
  fs::create_directory(directory);
  Names made_first;
  for (int i = 0; i < 20; ++i) {
    test_support::wait_for_later_births(directory);
    made_first.push_back("F" + std::to_string(20 - i) + ".DAT");
    write_file(directory / made_first.back(), {});
  }
  test_support::wait_for_later_births(directory);
  Names made_later;
  for (int i = 0; i < 40; ++i) {
    made_later.push_back("L" + std::to_string(i) + ".TXT");
    write_file(directory / made_later.back(), {});
  }
  Names listed_by_host;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    listed_by_host.push_back(entry.path().filename().string());
  ASSERT_NE(Names(listed_by_host.begin(), listed_by_host.begin() + 20), made_first) << "the host lists in order";

  Names found_names;
  FindResult result{};
  for (int status = find_first("C:\\ORDER\\*.*", result); status == 0 && found_names.size() < 100;
       status = find_next(result))
    found_names.emplace_back(result.name);
  ASSERT_EQ(found_names.size(), 60u);
  EXPECT_EQ(Names(found_names.begin(), found_names.begin() + 20), made_first);
  Names rest(found_names.begin() + 20, found_names.end());
  std::sort(rest.begin(), rest.end());
  std::sort(made_later.begin(), made_later.end());
  EXPECT_EQ(rest, made_later);

  // A pattern keeps the order among the names it matches.
  Names matching;
  for (int status = find_first("C:\\ORDER\\F1?.DAT", result); status == 0; status = find_next(result))
    matching.emplace_back(result.name);
  EXPECT_EQ(matching, (Names{"F19.DAT", "F18.DAT", "F17.DAT", "F16.DAT", "F15.DAT", "F14.DAT", "F13.DAT",
                             "F12.DAT", "F11.DAT", "F10.DAT"}));
}

// Names come in code page 437, matched against the pattern as DOS matches
// them; a host name that the code page cannot spell is listed, marked as
// having no DOS spelling.
TEST_F(FindTest, NamesComeInTheCodePageOfDosNames) {
  const fs::path directory = scratch / "CP";
  fs::create_directory(directory);
  for (const char* name : {"sétup.cfg", "日本.TXT", "S\x82RAW.CFG", "Ñ"}) write_file(directory / name, {});
  const std::pair<const char*, std::vector<std::pair<std::string, bool>>> cases[] = {
      {"C:\\CP\\*.*", {{"??.TXT", false}, {"S?RAW.CFG", false}, {"s\x82tup.cfg", true}, {"\xA5", true}}},
      {"C:\\CP\\S\x90TUP.*", {{"s\x82tup.cfg", true}}},
      {"C:\\CP\\\xA4", {{"\xA5", true}}},
      {"C:\\CP\\??.TXT", {{"??.TXT", false}}},
  };
  for (const auto& [pattern, expected] : cases) {
    std::vector<std::pair<std::string, bool>> names;
    FindResult result{};
    for (int status = find_first(pattern, result); status == 0; status = find_next(result))
      names.emplace_back(result.name, result.has_dos_spelling);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << pattern;
  }
}

}  // namespace
