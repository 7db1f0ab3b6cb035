// The file search: ordinary files only, names matched without regard to case.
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

}  // namespace
