// The drive map: DOS paths to host paths, drive mapping, and the current
// drive and directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace pinstall;

namespace {

// A small tree that the cases resolve against, with names in mixed case.
class DriveMapTest : public ScratchDriveC {
 protected:
  void SetUp() override {
    ScratchDriveC::SetUp();
    fs::create_directories(scratch / "Games" / "App");
    fs::create_directories(scratch / "Data" / "Sub");
    test_support::write_file(scratch / "Data" / "notes.txt", {});
    // Two names that differ in case only: an exact spelling must win.
    test_support::write_file(scratch / "Games" / "ReadMe.txt", {});
    // On a case-sensitive host both spellings exist side by side.
    test_support::write_file(scratch / "Games" / "README.TXT", {});
  }
};

// C's current directory is set before each path is resolved. The expected result is relative to
// the drive root, with "" meaning the root itself.
struct ResolveCase {
  const char* current_directory;
  const char* path;
  const char* expected;  // below the drive's root
};

TEST_F(DriveMapTest, ResolvesDosPathsAgainstTheHost) {
  // Traced rules: ".." at the root stays at the root, doubled or trailing separators collapse,
  // "C:" alone means the current directory, and components are matched without regard to case.
  const ResolveCase cases[] = {
      {"", "C:\\GAMES\\APP", "/Games/App"},
      {"", "c:/games/app/New.Txt", "/Games/App/New.Txt"},
      {"", "C:\\data\\NOTES.txt", "/Data/notes.txt"},
      {"", "C:\\GAMES\\README.TXT", "/Games/README.TXT"},
      {"", "C:\\GAMES\\ReadMe.txt", "/Games/ReadMe.txt"},
      // After a missing component the rest is appended as given.
      {"", "C:\\NEW\\games\\APP", "/NEW/games/APP"},
      {"", "C:\\..\\..\\DATA\\.\\x", "/Data/x"},
      {"", "C:\\GAMES\\..\\..\\..\\", ""},
      {"", "C:", ""},
      {"", "C:\\\\DATA//", "/Data"},
      {"Games", "C:APP", "/Games/App"},
      {"Games", "C:..\\DATA", "/Data"},
      {"Games", "C:..\\..\\..", ""},
      {"Games", "C:\\DATA", "/Data"},
      {"Games\\App", "C:", "/Games/App"},
      {"", "D:\\X", "<fails>"},
  };
  for (const ResolveCase& c : cases) {
    // The current directory is set on every case because it persists from one case to the next.
    ASSERT_TRUE(set_drive_current_directory('C', c.current_directory));
    EXPECT_EQ(resolved(c.path), c.expected) << c.path << " with current directory " << c.current_directory;
  }
}

TEST_F(DriveMapTest, HostPathsStayAsTheyAreAndResultsMustFit) {
  char host_path[HOST_PATH_SIZE];
  // A path with no drive letter is a host path and is copied unchanged.
  ASSERT_TRUE(resolve_path("relative/Path.TXT", host_path, sizeof host_path));
  EXPECT_STREQ(host_path, "relative/Path.TXT");

  std::string long_path = "C:\\" + std::string(HOST_PATH_SIZE, 'A');
  EXPECT_FALSE(resolve_path(long_path.c_str(), host_path, sizeof host_path));

  // exact is the length of the root plus "/Games", plus one byte for the terminating NUL. One byte
  // less must fail, not truncate.
  std::size_t exact = host("Games").size() + 1;
  EXPECT_FALSE(resolve_path("C:\\GAMES", host_path, exact - 1));
  ASSERT_TRUE(resolve_path("C:\\GAMES", host_path, exact));
  EXPECT_EQ(host_path, host("Games"));
  // "short" needs 6 bytes with its NUL, so a 5-byte buffer fails.
  EXPECT_FALSE(resolve_path("short", host_path, 5));
}

TEST_F(DriveMapTest, TheHostRootAsADrive) {
  // With "/" as the root, ".." cannot climb above it. A lower-case letter names the same drive,
  // and TMP matches /tmp without regard to case.
  ASSERT_TRUE(map_drive('R', "/"));
  char host_path[HOST_PATH_SIZE];
  const std::pair<const char*, const char*> cases[] = {
      {"R:\\", "/"}, {"R:\\..\\..", "/"}, {"r:\\TMP\\..\\tmp", "/tmp"}, {"R:", "/"}};
  for (const auto& [path, expected] : cases) {
    ASSERT_TRUE(resolve_path(path, host_path, sizeof host_path)) << path;
    EXPECT_STREQ(host_path, expected) << path;
  }
}

// Refused: a character that is not a letter, a directory that does not exist, and a path to a
// file.
TEST_F(DriveMapTest, MapsOnlyLettersAndDirectories) {
  EXPECT_FALSE(map_drive('1', host().c_str()));
  EXPECT_FALSE(map_drive('D', host("missing").c_str()));
  EXPECT_FALSE(map_drive('D', host("Data/notes.txt").c_str()));
  EXPECT_FALSE(drive_exists('D'));
  EXPECT_EQ(drive_host_directory('D'), nullptr);

  // A relative directory is held as an absolute one: the drive stays put
  // when the process changes its directory.
  fs::current_path(scratch.path());
  // The lower-case letter 'd' maps drive D.
  ASSERT_TRUE(map_drive('d', "Data"));
  fs::current_path("/");
  EXPECT_TRUE(drive_exists('D'));
  EXPECT_EQ(std::string(drive_host_directory('D')), host("Data"));
  EXPECT_EQ(resolved("D:\\sub"), "/Data/Sub");

  fs::current_path(scratch.path() / "Games");
  // The reset drops D and maps C again, to the process's working directory at that moment, here
  // Games.
  reset_drive_map();
  EXPECT_FALSE(drive_exists('D'));
  EXPECT_EQ(std::string(drive_host_directory('C')), host("Games"));
}

TEST_F(DriveMapTest, ChangeDirectoryMovesTheProcessOnlyForTheCurrentDrive) {
  // The drive number counts A as 1, so C is 3.
  ASSERT_EQ(current_drive(), 3);
  // Changing directory on the current drive also moves the process's working directory.
  EXPECT_EQ(change_directory("C:\\games\\app"), 0);
  EXPECT_EQ(fs::current_path(), fs::path(host("Games/App")));
  EXPECT_EQ(resolved("C:x"), "/Games/App/x");

  // A missing directory, a file and an unmapped drive all fail, and neither the process's
  // directory nor C's stored directory moves.
  EXPECT_EQ(change_directory("C:\\NOPE"), -1);
  EXPECT_EQ(change_directory("C:\\GAMES\\README.TXT"), -1);
  EXPECT_EQ(change_directory("Q:\\"), -1);
  EXPECT_EQ(fs::current_path(), fs::path(host("Games/App")));
  EXPECT_EQ(resolved("C:x"), "/Games/App/x");

  ASSERT_TRUE(map_drive('D', host("Data").c_str()));
  // On a drive that is not current, only that drive's stored directory changes; the process stays
  // where it was.
  EXPECT_EQ(change_directory("D:\\SUB"), 0);
  EXPECT_EQ(fs::current_path(), fs::path(host("Games/App")));

  // Selecting a drive moves the process into that drive's stored directory, here Data/Sub.
  EXPECT_EQ(select_drive(4), 0);
  EXPECT_EQ(current_drive(), 4);
  EXPECT_EQ(fs::current_path(), fs::path(host("Data/Sub")));

  // 5 (E) is unmapped, and 0 and 27 are outside A to Z. A failed selection leaves the current
  // drive as it was.
  for (int unusable : {5, 0, 27}) {
    EXPECT_EQ(select_drive(unusable), -1) << unusable;
    EXPECT_EQ(current_drive(), 4);
  }
  EXPECT_EQ(select_drive(3), 0);
  EXPECT_EQ(fs::current_path(), fs::path(host("Games/App")));

  // A host path moves the process but leaves C's stored directory at Games/App.
  EXPECT_EQ(change_directory(host().c_str()), 0);  // a host path
  EXPECT_EQ(fs::current_path(), fs::path(host()));
  EXPECT_EQ(resolved("C:x"), "/Games/App/x");
}

}  // namespace
