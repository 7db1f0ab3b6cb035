// A product cut into three volumes and installed from a set of diskette
// images: the changer inserts the image holding each next volume where the
// disk prompt would appear, so the disk numbers and screens are those of
// real diskettes, and the prompt appears only when no image holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "common/installer_state.h"
#include "platform/drive_map.h"
#include "support/diskette_images.h"
#include "support/install_fixture.h"

namespace fs = std::filesystem;
using namespace pinstall;
using archive_test::LostRowsRecorder;

namespace {

const std::string DISK_2_PROMPT = "Insert disk number 2 and press SPACE BAR,";
const std::string DISK_3_PROMPT = "Insert disk number 3 and press SPACE BAR,";
const std::string FROM_DISK_2 = "Installing from disk number 2.";
const std::string FROM_DISK_3 = "Installing from disk number 3.";

class ImageVolumesTest : public test_support::InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    const pellarc::Bytes archive = pellarc::build_archive(blueprint);
    pellarc::VolumeCut cut;
    cut.file_lengths = {archive.size() / 3, archive.size() / 3};
    volumes = pellarc::cut_volumes(archive, cut);
    ASSERT_EQ(volumes.size(), 3u);
  }

  // A 360K diskette image holding the volumes numbered in `numbers` (1 is
  // GAME.PLC, n is GAME.00n).
  fs::path diskette(const std::string& name, const std::vector<int>& numbers) {
    std::vector<test_support::ImageFile> files;
    for (const int number : numbers)
      files.push_back({number == 1 ? "GAME.PLC" : "GAME.00" + std::to_string(number),
                       volumes[static_cast<std::size_t>(number - 1)]});
    const fs::path path = archives / name;
    test_support::make_diskette_image(path, 360, files);
    return path;
  }

  void map_set(const std::vector<fs::path>& images) {
    std::vector<std::string> paths;
    for (const fs::path& image : images) paths.push_back(image.string());
    ASSERT_TRUE(map_image_drive('A', paths));
  }

  void expect_installed() {
    for (const pellarc::EntrySpec& entry : blueprint.entries) {
      const fs::path file = installed("STARPLT") / entry.subdirectory_1 / entry.name;
      EXPECT_EQ(test_support::read_file(file), entry.data) << file;
    }
  }

  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  std::vector<pellarc::Bytes> volumes;
};

TEST_F(ImageVolumesTest, EachVolumeOnItsOwnImageIsInsertedWithoutAPromptInAnyOrder) {
  map_set({diskette("D3.IMG", {3}), diskette("D1.IMG", {1}), diskette("D2.IMG", {2})});
  LostRowsRecorder recorder;
  EXPECT_EQ(run({"A:GAME.PLC", "/AUTO"}), 1);
  expect_installed();
  EXPECT_EQ(state.disk_number, 3);
  EXPECT_EQ(state.volume_number, 3);
  EXPECT_EQ(recorder.count(DISK_2_PROMPT) + recorder.count(DISK_3_PROMPT), 0);
  EXPECT_EQ(recorder.count("Checking disk..."), 0);
  EXPECT_EQ(recorder.count(FROM_DISK_2), 1) << "shown, then cleared for disk 3";
}

TEST_F(ImageVolumesTest, AVolumeOnTheSameImageIsAtHandAndKeepsTheDiskNumber) {
  map_set({diskette("D1.IMG", {1, 2}), diskette("D2.IMG", {3})});
  LostRowsRecorder recorder;
  EXPECT_EQ(run({"A:\\game.plc", "/AUTO"}), 1);
  expect_installed();
  EXPECT_EQ(state.disk_number, 2);
  EXPECT_EQ(state.volume_number, 3);
  EXPECT_EQ(recorder.count(FROM_DISK_3), 0);
  EXPECT_EQ(recorder.count(DISK_2_PROMPT), 0);
}

// The second diskette is blank when the prompt for it appears; the user
// puts the volume on it and presses a key, which inserts the next image,
// read afresh. The third volume is then found on its image again.
TEST_F(ImageVolumesTest, WhenNoImageHoldsTheVolumeEachKeyInsertsTheNextImage) {
  const fs::path blank = diskette("D2.IMG", {});
  map_set({diskette("D1.IMG", {1}), blank, diskette("D3.IMG", {3})});
  LostRowsRecorder recorder;
  bool copied = false;
  recorder.on_rows_lost([&] {
    if (!copied && recorder.count(DISK_2_PROMPT) == 1) {
      test_support::add_image_file(blank, {"GAME.002", volumes[1]});
      copied = true;
    }
  });
  EXPECT_EQ(run({"A:GAME.PLC", "/AUTO"}, "x"), 1);
  expect_installed();
  EXPECT_EQ(recorder.count(DISK_2_PROMPT), 1);
  EXPECT_EQ(recorder.count(DISK_3_PROMPT), 0);
  EXPECT_EQ(recorder.count(FROM_DISK_2), 1);
  EXPECT_EQ(state.disk_number, 3);
}

TEST_F(ImageVolumesTest, TheArchiveNamedOnTheCommandLineIsFoundOnAnyImageOfTheSet) {
  map_set({diskette("D2.IMG", {2}), diskette("D3.IMG", {3}), diskette("D1.IMG", {1})});
  EXPECT_EQ(run({"A:GAME.PLC", "/AUTO"}), 1);
  expect_installed();
  EXPECT_EQ(state.disk_number, 3);

  // An archive no image holds is one that cannot be opened.
  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  map_set({diskette("D2.IMG", {2})});
  EXPECT_EQ(run({"A:GAME.PLC", "/AUTO"}), 0);
  EXPECT_TRUE(archive_test::screen_shows("error #1 at position 15")) << archive_test::screen_text();
}

}  // namespace
