// What the command line brings from the host: an archive named by a host
// path as long as the host allows, its volumes found beside it whatever
// the letter case of their names, and an "/AUTO" place typed in UTF-8.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/installer_state.h"
#include "platform/drive_map.h"
#include "support/install_fixture.h"
#include "support/screen_text.h"

namespace fs = std::filesystem;
using namespace pinstall;

namespace {

class HostCommandLine : public test_support::InstallFixture {
 protected:
  // The sample product cut into three volume files, the first at `first`.
  static void write_three_volumes(const fs::path& first) {
    pellarc::VolumeCut cut;
    cut.file_lengths = {900, 20000};
    pellarc::write_volumes(first, pellarc::cut_volumes(pellarc::build_archive(test_support::sample_product()), cut));
  }

  // A path below the archive directory exactly `length` characters long,
  // whose directories exist.
  std::string path_of_length(std::size_t length, const std::string& name) const {
    std::string path = (archives / "deep").string();
    const std::string tail = "/" + name;
    std::size_t remaining = length - path.size() - tail.size();
    EXPECT_NE(remaining, 1u) << "no directory is one character long with its separator";
    while (remaining > 1) {
      // Each directory takes its '/' and 1 to 200 characters, and leaves
      // no remainder of 1.
      std::size_t component = std::min<std::size_t>(remaining - 1, 200);
      if (remaining - 1 - component == 1) --component;
      path += "/" + std::string(component, 'd');
      remaining -= 1 + component;
    }
    fs::create_directories(path);
    return path + tail;
  }

  bool installed_whole() const {
    std::error_code error;
    return fs::file_size(installed("STARPLT/PILOT.EXE"), error) == 40000 &&
           fs::exists(installed("STARPLT/DATA/LEVELS.DAT"));
  }

  bool shows_error(int error_class, int position) const {
    const std::string line = "that you encountered error #" + std::to_string(error_class) + " at position " +
                             std::to_string(position);
    for (int row = 1; row <= 25; ++row)
      if (test_support::screen_line(row) == test_support::centered(line)) return true;
    return false;
  }
};

}  // namespace

// The DOS buffers hold 127 characters; a host path to the archive and its
// volumes may be as long as the host takes, and one longer than that is
// an archive that cannot be opened.
TEST_F(HostCommandLine, ArchiveAndVolumesAtAnyLengthTheHostTakes) {
  for (const std::size_t length : {std::size_t{127}, std::size_t{128}, std::size_t{300}, HOST_PATH_SIZE - 1}) {
    test_support::start_fresh_run();
    fs::remove_all(drive_c.path() / "STARPLT");
    map_drive('C', drive_c.path().c_str());
    const std::string first = path_of_length(length, "GAME.PLC");
    ASSERT_EQ(first.size(), length);
    write_three_volumes(first);
    EXPECT_EQ(run({first, "/AUTO"}), 1) << length;
    EXPECT_TRUE(installed_whole()) << length;
    EXPECT_EQ(state.volume_number, 3) << length;
    EXPECT_EQ(std::string(state.archive_path.data()), first.substr(0, length - 3) + "003") << length;
    fs::remove_all(archives / "deep");
  }
  test_support::start_fresh_run();
  EXPECT_EQ(run({"/" + std::string(HOST_PATH_SIZE, 'x'), "/AUTO"}), 0);
  EXPECT_TRUE(shows_error(1, 15));
}

// Later volumes are found beside the first in any letter case, the exact
// spelling first, as the installer finds every file by name.
TEST_F(HostCommandLine, VolumesAreFoundWhateverTheirLetterCase) {
  struct Case {
    const char* second;
    const char* third;
  };
  const Case cases[] = {
      {"game.002", "Game.003"},
      {"GAME.002", "gAmE.003"},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    fs::remove_all(drive_c.path() / "STARPLT");
    map_drive('C', drive_c.path().c_str());
    const fs::path first = archives / "GAME.PLC";
    write_three_volumes(first);
    fs::rename(archives / "GAME.002", archives / c.second);
    fs::rename(archives / "GAME.003", archives / c.third);
    EXPECT_EQ(run({first.string(), "/AUTO"}), 1) << c.second << " " << c.third;
    EXPECT_TRUE(installed_whole()) << c.second << " " << c.third;
    EXPECT_EQ(state.disk_number, 1) << "no disk prompt";
    fs::remove(archives / c.second);
    fs::remove(archives / c.third);
  }
}

// A place typed in UTF-8 is the DOS path of its code page 437 spelling; one
// that the code page cannot spell names no DOS directory.
TEST_F(HostCommandLine, AnUnattendedPlaceIsTypedInUtf8) {
  const std::string archive = write_archive(test_support::sample_product());
  fs::create_directories(drive_c.path() / "JEUX");
  EXPECT_EQ(run({archive, "/AUTO", "C:\\JEUX\\ÉTÉ"}), 1);
  EXPECT_EQ(std::string(state.destination_path.data()), "C:\\JEUX\\\x90T\x90");
  EXPECT_TRUE(fs::exists(drive_c.path() / "JEUX" / "ÉTÉ" / "DATA" / "LEVELS.DAT"));

  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  EXPECT_EQ(run({archive, "/AUTO", "C:\\JEUX\\日本"}), 0);
  EXPECT_TRUE(shows_error(2, 1));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(drive_c.path() / "JEUX"), fs::directory_iterator()),
            std::vector<fs::path>{drive_c.path() / "JEUX" / "ÉTÉ"});
}
