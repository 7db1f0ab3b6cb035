// The drive map read from DOSBox configurations as users of DOSBox,
// DOSBox-X and DOSBox Staging write them.
#include "media/dosbox_config.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using media::DosboxDrive;
using media::DosboxDriveMap;

// Paths starting with "~" resolve against HOME, and relative paths resolve against HERE; for
// example, "drive_d" becomes "/work/games/drive_d".
constexpr const char* HOME = "/home/ann";
constexpr const char* HERE = "/work/games";

DosboxDriveMap read(const std::string& text) { return media::read_dosbox_drives(text, HOME, HERE); }

// The drive of `letter`, or a drive with letter '\0' when it is unmapped.
DosboxDrive drive_of(const DosboxDriveMap& map, char letter) {
  for (const DosboxDrive& drive : map.drives)
    if (drive.letter == letter) return drive;
  return DosboxDrive{'\0', false, {}};
}

struct ConfigCase {
  const char* what;
  // Appended after an [autoexec] header that follows an [sdl] section, so the parser must switch
  // sections before the mount lines count.
  const char* autoexec;  // the [autoexec] lines
  char letter;
  // True for imgmount lines; the host paths are then image files, not a directory.
  bool images;
  std::vector<std::string> host_paths;
};

class DosboxMountLines : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(DosboxMountLines, MapTheDrive) {
  const ConfigCase& c = GetParam();
  const DosboxDriveMap map = read(std::string("[sdl]\nfullscreen=false\n\n[autoexec]\n") + c.autoexec);
  ASSERT_TRUE(map.had_autoexec);
  const DosboxDrive drive = drive_of(map, c.letter);
  ASSERT_EQ(drive.letter, c.letter) << c.what;
  EXPECT_EQ(drive.images, c.images) << c.what;
  EXPECT_EQ(drive.host_paths, c.host_paths) << c.what;
}

// Cases are named by index because `what` contains blanks and punctuation, which gtest does not
// allow in test names.
INSTANTIATE_TEST_SUITE_P(
    Forms, DosboxMountLines,
    ::testing::Values(
        ConfigCase{"plain absolute", "mount c /srv/dos\n", 'C', false, {"/srv/dos"}},
        ConfigCase{"home, quoted with a blank, -t dir (DOSBox-X)", "mount c \"~/dos games\" -t dir\n", 'C', false,
                   {"/home/ann/dos games"}},
        ConfigCase{"home alone", "MOUNT C ~\n", 'C', false, {"/home/ann"}},
        ConfigCase{"relative from the current directory", "mount d drive_d\n", 'D', false,
                   {"/work/games/drive_d"}},
        ConfigCase{"letter with a colon, options first, -freesize", "mount -freesize 1024 c: /srv/dos\n", 'C',
                   false, {"/srv/dos"}},
        ConfigCase{"@ and upper case, tabs", "@MoUnT\tC\t/srv/dos\r\n", 'C', false, {"/srv/dos"}},
        ConfigCase{"the command's full name", "Z:\\MOUNT.COM c /srv/dos\n", 'C', false, {"/srv/dos"}},
        ConfigCase{"one floppy image", "imgmount a /img/disk1.img -t floppy\n", 'A', true, {"/img/disk1.img"}},
        ConfigCase{"a set, quoted, relative and home", "imgmount A \"Disk 1.img\" ~/img/disk2.img -t floppy\n", 'A',
                   true, {"/work/games/Disk 1.img", "/home/ann/img/disk2.img"}},
        ConfigCase{"-size with its value before the images (hdd)",
                   "imgmount c -size 512,63,16,142 /img/hd.img -t hdd\n", 'C', true, {"/img/hd.img"}},
        ConfigCase{"image without -t", "imgmount b /img/b.img\n", 'B', true, {"/img/b.img"}},
        ConfigCase{"a letter mapped twice takes the last line",
                   "mount a /srv/first\nimgmount a /img/second.img -t floppy\n", 'A', true, {"/img/second.img"}},
        ConfigCase{"mount takes its first directory only", "mount c /srv/dos /srv/other\n", 'C', false,
                   {"/srv/dos"}}),
    [](const ::testing::TestParamInfo<ConfigCase>& param) { return "case" + std::to_string(param.index); });

// Only [autoexec] lines count. The "mount z" before it and the "mount e" under [serial] are
// settings, the rem line is a comment, the bare "mount" has no letter, and the ISO image is left
// out, which leaves exactly C and A.
TEST(DosboxConfig, ATypicalStagingConfigurationMapsItsDrivesAndNothingElse) {
  const DosboxDriveMap map = read(
      "# This is the configuration file for DOSBox Staging\n"
      "[sdl]\n"
      "fullscreen = false\n"
      "[dosbox]\n"
      "memsize = 16\n"
      "mount z /etc\n"  // not in [autoexec]: a setting line, not a command
      "[AutoExec]\n"
      "# Lines in this section will be run at startup.\n"
      "@echo off\n"
      "  mount c \"~/dos games\"\n"
      "imgmount d /img/game.iso -t iso\n"  // a CD image: no FAT to read
      "imgmount a /img/d1.img /img/d2.img /img/d3.img -t floppy\n"
      "c:\n"
      "cd \\games\n"
      "rem mount e /srv/e\n"
      "mount\n"
      "[serial]\n"
      "serial1 = dummy\n"
      "mount e /srv/e\n");
  EXPECT_TRUE(map.had_autoexec);
  ASSERT_EQ(map.drives.size(), 2u);
  EXPECT_EQ(drive_of(map, 'C').host_paths, std::vector<std::string>{"/home/ann/dos games"});
  EXPECT_EQ(drive_of(map, 'A').host_paths,
            (std::vector<std::string>{"/img/d1.img", "/img/d2.img", "/img/d3.img"}));
  EXPECT_EQ(drive_of(map, 'D').letter, '\0');
  EXPECT_EQ(drive_of(map, 'E').letter, '\0');
}

// A second [autoexec] section carries on from the first, so "mount -u d" there removes D, while C
// from the first section stays.
TEST(DosboxConfig, UnmountAndSeveralAutoexecSections) {
  const DosboxDriveMap map = read(
      "[autoexec]\nmount c /srv/c\nmount d /srv/d\n"
      "[sdl]\n"
      "[autoexec]\nmount -u d\nmount e /srv/e\n");
  EXPECT_EQ(drive_of(map, 'C').host_paths, std::vector<std::string>{"/srv/c"});
  EXPECT_EQ(drive_of(map, 'D').letter, '\0');
  EXPECT_EQ(drive_of(map, 'E').host_paths, std::vector<std::string>{"/srv/e"});
}

// had_autoexec only tells whether a section was found. "mount c" with no path and an imgmount onto
// "0" map no drive, so the map stays empty even though the section exists.
TEST(DosboxConfig, WithoutAutoexecOrMountsTheMapIsEmpty) {
  const DosboxDriveMap none = read("[sdl]\nfullscreen=false\n[cpu]\ncycles=auto\n");
  EXPECT_FALSE(none.had_autoexec);
  EXPECT_TRUE(none.drives.empty());

  const DosboxDriveMap no_mount = read("[autoexec]\n@echo off\nmount c\nimgmount 0 /img/boot.img -t floppy\n");
  EXPECT_TRUE(no_mount.had_autoexec);
  EXPECT_TRUE(no_mount.drives.empty());

  EXPECT_FALSE(read("").had_autoexec);
}

}  // namespace
