// The diskette changer over a set of images: finding the image that holds
// a file, turning to the next, and damaged or missing images in the set.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/image_changer.h"
#include "support/diskette_images.h"
#include "support/test_support.h"

namespace {

using test_support::ImageInMemory;

// Opens images from files, at most one at a time, and counts the opens.
class FileOpener : public media::ImageOpener {
 public:
  // Every call counts as an open, even for a path that does not exist, which gives nullptr. A
  // second open before a close fails the test.
  media::ImageBytes* open(const char* host_path) override {
    EXPECT_EQ(open_image, nullptr) << "a second image opened before the first was closed";
    ++opens;
    if (!std::filesystem::exists(host_path)) return nullptr;
    open_image = std::make_unique<ImageInMemory>(std::filesystem::path(host_path));
    return open_image.get();
  }
  // The changer must hand back the very image it was given.
  void close(media::ImageBytes* image) override {
    EXPECT_EQ(image, open_image.get());
    open_image.reset();
  }

  std::unique_ptr<ImageInMemory> open_image;
  int opens = 0;
};

class ImageChanger : public ::testing::Test {
 protected:
  void SetUp() override {
    // DISK1 holds the program, DISK2 and DISK3 a volume each; BAD is no
    // volume at all; MISSING is not there.
    test_support::make_diskette_image(scratch / "DISK1.IMG", 360, {{"INSTALL.EXE", test_support::bytes_of("1")}});
    test_support::make_diskette_image(scratch / "DISK2.IMG", 360, {{"GAME.002", test_support::bytes_of("2")}});
    // DISK3 also holds an empty GAME.002, so the order of the search decides which image a
    // GAME.002 lookup inserts.
    test_support::make_diskette_image(scratch / "DISK3.IMG", 720,
                                      {{"DATA/GAME.003", test_support::bytes_of("3")}, {"GAME.002", {}}});
    // BAD.IMG is 360 KiB (368640 bytes) of one repeated byte and gives no mountable volume.
    test_support::write_file(scratch / "BAD.IMG", std::vector<std::uint8_t>(368640, 0xF6));
  }
  std::vector<std::string> paths(const std::vector<std::string>& names) {
    std::vector<std::string> result;
    for (const std::string& name : names) result.push_back((scratch / name).string());
    return result;
  }
  // An empty string means either no readable image is inserted or the file is not on it.
  std::string inserted_file(media::ImageChanger& changer, const char* path) {
    media::FatEntry entry;
    return changer.inserted() != nullptr && changer.inserted()->find(path, entry) ? entry.name : "";
  }

  test_support::ScratchDirectory scratch;
  FileOpener opener;
};

TEST_F(ImageChanger, InsertsTheFirstImageHoldingAFile) {
  // The changer starts with the first image in the list inserted.
  media::ImageChanger changer(opener, paths({"DISK1.IMG", "BAD.IMG", "DISK3.IMG", "DISK2.IMG"}));
  EXPECT_EQ(changer.image_count(), 4u);
  EXPECT_EQ(changer.inserted_index(), 0u);
  EXPECT_EQ(inserted_file(changer, "INSTALL.EXE"), "INSTALL.EXE");

  EXPECT_TRUE(changer.insert_holding("game.002"));  // DISK3 holds one too, and comes first
  EXPECT_EQ(changer.inserted_index(), 2u);
  // Backslashes, a leading separator and mixed case still find DATA/GAME.003 on DISK3, the image
  // already inserted.
  EXPECT_TRUE(changer.insert_holding("\\Data\\Game.003"));
  EXPECT_EQ(changer.inserted_index(), 2u);
  const int opens = opener.opens;
  EXPECT_TRUE(changer.insert_holding("GAME.002"));  // the inserted image holds it: no change
  EXPECT_EQ(opener.opens, opens);
  EXPECT_TRUE(changer.insert_holding("INSTALL.EXE"));
  EXPECT_EQ(changer.inserted_index(), 0u);
}

TEST_F(ImageChanger, KeepsTheInsertedImageWhenNoneHoldsTheFile) {
  media::ImageChanger changer(opener, paths({"DISK1.IMG", "DISK2.IMG"}));
  changer.insert_next();
  // A failed search must leave DISK2 inserted rather than returning to the first image.
  EXPECT_FALSE(changer.insert_holding("GAME.004"));
  EXPECT_EQ(changer.inserted_index(), 1u);
  EXPECT_EQ(inserted_file(changer, "GAME.002"), "GAME.002");
}

TEST_F(ImageChanger, TurnsToTheNextImageAndWraps) {
  media::ImageChanger changer(opener, paths({"DISK1.IMG", "MISSING.IMG", "BAD.IMG", "DISK2.IMG"}));
  std::vector<std::size_t> order;
  std::vector<bool> readable;
  for (int turn = 0; turn < 5; ++turn) {
    changer.insert_next();
    order.push_back(changer.inserted_index());
    readable.push_back(changer.inserted() != nullptr);
  }
  // A missing or damaged image still takes its turn, and the index wraps from the last image back
  // to 0.
  EXPECT_EQ(order, (std::vector<std::size_t>{1, 2, 3, 0, 1}));
  EXPECT_EQ(readable, (std::vector<bool>{false, false, true, true, false}));
  // The fifth turn lands on MISSING.IMG, so nothing is readable, yet insert_holding still searches
  // the other images.
  EXPECT_EQ(inserted_file(changer, "INSTALL.EXE"), "");
  EXPECT_TRUE(changer.insert_holding("INSTALL.EXE"));
  EXPECT_EQ(changer.inserted_index(), 0u);
}

TEST_F(ImageChanger, ReadsAnImageAfreshWhenItIsInsertedAgain) {
  media::ImageChanger changer(opener, paths({"DISK1.IMG", "DISK2.IMG"}));
  // DISK1 is changed on disk after the changer first read it.
  test_support::add_image_file(scratch / "DISK1.IMG", {"GAME.003", test_support::bytes_of("3")});
  EXPECT_EQ(inserted_file(changer, "GAME.003"), "");  // still the diskette as it was read
  changer.insert_next();
  // Two turns bring DISK1 back, and it is read again from the file.
  changer.insert_next();
  EXPECT_EQ(inserted_file(changer, "GAME.003"), "GAME.003");
}

TEST_F(ImageChanger, AFirstImageThatIsDamagedLeavesTheDriveUnreadable) {
  media::ImageChanger changer(opener, paths({"BAD.IMG", "DISK2.IMG"}));
  // BAD.IMG cannot be mounted, so no image is readable at the start.
  EXPECT_EQ(changer.inserted(), nullptr);
  EXPECT_TRUE(changer.insert_holding("GAME.002"));
  EXPECT_NE(changer.inserted(), nullptr);
}

}  // namespace
