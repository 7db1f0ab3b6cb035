// An attacker's archive, or a link planted in the destination, must not
// place a file outside the destination. Names that are not one plain
// component are refused before anything is made (see the entry extraction
// tests); here whole installations meet the places an archive or a command
// line can name, and symbolic links already in the destination.
#include <string>
#include <vector>

#include "robustness_fixture.h"
#include "support/small_product.h"

namespace robustness {
namespace {

class PathSafety : public RobustnessFixture {
 protected:
  void SetUp() override {
    RobustnessFixture::SetUp();
    write_archive(pellarc::build_archive(test_support::small_product()));
  }
};

// ".." that would climb out of the drive, from the command line: the
// drive map keeps every path inside its drive.
TEST_F(PathSafety, PlacesThatClimbStayInsideTheDrive) {
  struct Case {
    std::vector<std::string> options;
    const char* installed_in;  // below drive C
  };
  const Case cases[] = {
      {{"/AUTO", "C:\\..\\..\\..\\OUT"}, "OUT"},
      {{"/AUTO", "C:..\\..\\OUT"}, "OUT"},
      {{"/AUTO", "C:\\..\\.."}, "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.back());
    empty_drive_c();
    std::vector<std::string> arguments{archive_path()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.kind, Outcome::completed) << outcome.text() << "\n" << outcome.screen_text();
    EXPECT_TRUE(fs::exists(drive_c() / c.installed_in / "DATA/SETS/BOARD.DAT"));
  }
}

// An install directory from the archive with a component that begins with
// a dot (no DOS name does) would climb out of the drive or reach a hidden
// directory such as ~/.ssh: refused before anything is made, whether the
// run asks for the drive or is unattended.
TEST_F(PathSafety, InstallDirectoriesWithDotComponentsAreRefused) {
  const char* directories[] = {"\\..\\..\\..\\OUT", "/../../OUT", "\\.SSH", "\\GAMES\\.HIDDEN", "\\..",
                               ".SSH"};
  const std::vector<std::vector<std::string>> option_sets = {{"/AUTO"}, {"/AUTO", "D:"}, {}};
  for (const char* directory : directories) {
    for (const auto& options : option_sets) {
      SCOPED_TRACE(std::string(directory) + (options.empty() ? " asked" : " " + options.back()));
      empty_drive_c();
      fs::create_directories(drive_c() / ".ssh");
      test_support::write_file(drive_c() / ".ssh/authorized_keys", {'k', 'e', 'y'});
      const auto before = contents_of(drive_c());
      pellarc::ArchiveSpec blueprint = test_support::small_product();
      pellarc::put_text(blueprint.product.install_directory, directory);
      write_archive(pellarc::build_archive(blueprint));
      std::vector<std::string> arguments{archive_path()};
      arguments.insert(arguments.end(), options.begin(), options.end());
      const Outcome outcome = run(arguments, " cy");
      EXPECT_TRUE(outcome.is_error(1, 3)) << outcome.text() << "\n" << outcome.screen_text();
      EXPECT_EQ(contents_of(drive_c()), before);
    }
  }
}

// A symbolic link below the destination is never entered: the entry that
// would pass through it ends the run with error (2, 1) and nothing is
// made where the link points. The entries before it are installed.
TEST_F(PathSafety, LinksInTheDestinationAreNeverEntered) {
  struct Case {
    const char* link;    // below C:\COMET
    const char* target;  // below the scratch root
  };
  const Case cases[] = {
      {"DATA", "outside"},           // BOARD.DAT would go to outside/SETS
      {"data", "outside"},           // found in any letter case
      {"DATA", "outside/MISSING"},   // a dangling link: not made there either
      {"DATA/SETS", "outside"},      // the second level
      {"DATA", "c/ELSEWHERE"},       // inside the drive, but outside the destination
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link) + " -> " + c.target);
    empty_drive_c();
    const fs::path link = drive_c() / "COMET" / c.link;
    fs::create_directories(link.parent_path());
    fs::create_directories(drive_c() / "ELSEWHERE");
    fs::create_directory_symlink(root.path() / c.target, link);
    const Outcome outcome = run({archive_path(), "/AUTO"});
    EXPECT_TRUE(outcome.is_error(2, 1)) << outcome.text();
    EXPECT_TRUE(fs::exists(drive_c() / "COMET/COMET.EXE"));
    EXPECT_TRUE(fs::is_empty(drive_c() / "ELSEWHERE"));
    EXPECT_FALSE(fs::exists(root.path() / "outside/MISSING"));
  }
}

// The destination itself may be a link: the user chose it. The files go
// where it points, and below it no link is needed.
TEST_F(PathSafety, ADestinationThatIsALinkIsUsed) {
  fs::create_directories(drive_c() / "DISK2/COMET");
  fs::create_directory_symlink(drive_c() / "DISK2/COMET", drive_c() / "COMET");
  const Outcome outcome = run({archive_path(), "/AUTO"});
  EXPECT_EQ(outcome.kind, Outcome::completed) << outcome.text();
  EXPECT_TRUE(fs::exists(drive_c() / "DISK2/COMET/DATA/SETS/BOARD.DAT"));
}

}  // namespace
}  // namespace robustness
