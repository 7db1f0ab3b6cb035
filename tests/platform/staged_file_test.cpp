// Files that take their name only once complete, both ways they are made:
// unnamed until linked in, or under a hidden name until renamed. Either
// way the old file of the name keeps its bytes until the new one is put in
// place, another name of it (a hard link) never changes, and a file that
// is discarded, or cut off by a signal, leaves nothing.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/staged_file.h"

namespace {

namespace fs = std::filesystem;
using namespace pinstall;

class StagedFile : public ScratchDriveC, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    ScratchDriveC::SetUp();
    allow_unnamed_staged_files(GetParam());
  }
  void TearDown() override {
    discard_staged_file();
    allow_unnamed_staged_files(true);
    ScratchDriveC::TearDown();
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& item : fs::directory_iterator(scratch.path())) found.push_back(item.path().filename());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Stages `text` for C:\NAME.TXT.
  void stage(const std::string& text) {
    Stream* stream = open_staged_stream("C:\\NAME.TXT");
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(write_stream(text.data(), text.size(), stream), text.size());
    ASSERT_EQ(close_stream(stream), 0);
  }
};

TEST_P(StagedFile, ANewFileAppearsOnlyWhenPutInPlace) {
  stage("new");
  EXPECT_FALSE(fs::exists(scratch / "NAME.TXT"));
  ASSERT_EQ(put_staged_file_in_place(), 0);
  EXPECT_EQ(test_support::read_file(scratch / "NAME.TXT"), test_support::bytes_of("new"));
  EXPECT_EQ(names(), std::vector<std::string>{"NAME.TXT"});
}

TEST_P(StagedFile, AnOldFileKeepsItsBytesAndLinksAndLendsItsPermissions) {
  test_support::write_file(scratch / "NAME.TXT", test_support::bytes_of("old"));
  chmod((scratch / "NAME.TXT").c_str(), 0640);
  fs::create_hard_link(scratch / "NAME.TXT", scratch / "LINK.TXT");
  stage("new");
  EXPECT_EQ(test_support::read_file(scratch / "NAME.TXT"), test_support::bytes_of("old"));
  ASSERT_EQ(put_staged_file_in_place(), 0);
  EXPECT_EQ(test_support::read_file(scratch / "NAME.TXT"), test_support::bytes_of("new"));
  EXPECT_EQ(test_support::read_file(scratch / "LINK.TXT"), test_support::bytes_of("old"));
  struct stat info {};
  ASSERT_EQ(stat((scratch / "NAME.TXT").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(names(), (std::vector<std::string>{"LINK.TXT", "NAME.TXT"}));
}

TEST_P(StagedFile, ADiscardedOrCutOffFileLeavesNothing) {
  test_support::write_file(scratch / "NAME.TXT", test_support::bytes_of("old"));
  stage("new");
  discard_staged_file();
  EXPECT_EQ(put_staged_file_in_place(), -1) << "nothing is staged any more";
  stage("new");
  remove_staged_file_in_signal_handler();
  EXPECT_EQ(test_support::read_file(scratch / "NAME.TXT"), test_support::bytes_of("old"));
  EXPECT_EQ(names(), std::vector<std::string>{"NAME.TXT"});
}

// A name held by something that is not a regular file is no file to
// replace: nothing is staged for it.
TEST_P(StagedFile, NoFileIsStagedForANameThatIsNotARegularFile) {
  ASSERT_EQ(mkfifo((scratch / "FIFO").c_str(), 0666), 0);
  fs::create_directory(scratch / "DIR");
  fs::create_symlink(scratch / "elsewhere", scratch / "LINK");
  for (const char* name : {"C:\\FIFO", "C:\\DIR", "C:\\LINK"}) {
    EXPECT_EQ(open_staged_stream(name), nullptr) << name;
    EXPECT_EQ(staged_file_descriptor(), -1) << name;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"DIR", "FIFO", "LINK"}));
}

INSTANTIATE_TEST_SUITE_P(BothWays, StagedFile, ::testing::Values(true, false),
                         [](const auto& test) { return test.param ? "Unnamed" : "HiddenName"; });

}  // namespace
