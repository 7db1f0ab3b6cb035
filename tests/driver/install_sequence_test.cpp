// A whole installation on the screen model: every screen at its rows, the
// keys of each prompt, the free-space errors, the checksum test and the
// installed files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <map>

#include "common/installer_state.h"
#include "driver/install_sequence.h"
#include "platform/console.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "support/install_fixture.h"
#include "support/screen_text.h"

using namespace pinstall;
using test_support::centered;
using test_support::read_file;
using test_support::screen_line;

namespace {

// Screen text before every clear of a window, so that screens a run
// replaces later can still be checked.
std::vector<std::map<int, std::string>> screens_before_clear;

void remember_screen() {
  std::map<int, std::string> rows;
  for (int row = 1; row <= SCREEN_ROWS; ++row)
    if (!screen_line(row).empty()) rows[row] = screen_line(row);
  screens_before_clear.push_back(rows);
}

class InstallSequence : public test_support::InstallFixture {
 protected:
  void SetUp() override {
    InstallFixture::SetUp();
    screens_before_clear.clear();
    set_clear_observer(remember_screen);
    archive = write_archive(test_support::sample_product());
  }
  // The first remembered screen that shows `text` on `row`.
  bool screen_showed(int row, const std::string& text) const {
    for (const auto& screen : screens_before_clear) {
      const auto found = screen.find(row);
      if (found != screen.end() && found->second == text) return true;
    }
    return false;
  }
  std::string archive;
};

}  // namespace

TEST_F(InstallSequence, FullBandAndIntroductionThenEscape) {
  EXPECT_EQ(run({archive}), 0);
  const char* band[] = {"", "Star Pilot", "version 2.10", "From Orbital Games Ltd.", "The Space Flight Simulator",
                        "Copyright (C) 1993 Orbital Games", ""};
  for (int row = 1; row <= 7; ++row) {
    EXPECT_EQ(screen_line(row), band[row - 1] == std::string() ? "" : centered(band[row - 1])) << row;
    EXPECT_EQ(screen_cell(80, row).attribute, 0x4E) << "yellow on red, row " << row;
  }
  EXPECT_EQ(screen_cell(1, 8).attribute, 0x1F);  // white on blue from row 8
  EXPECT_EQ(screen_line(11), centered("This installation procedure will create a new directory"));
  EXPECT_EQ(screen_line(12), centered("named \\STARPLT on your disk and will"));
  EXPECT_EQ(screen_line(13), centered("install Star Pilot into this directory."));
  EXPECT_EQ(screen_line(15), centered("Press the SPACE BAR to continue, or ESC to abort."));
  EXPECT_EQ(screen_line(17), centered("Installation aborted by user."));
  EXPECT_EQ(screen_line(18), centered("To try again, type:  C:\\DOWNLOAD\\SETUP " + archive));
  EXPECT_EQ(screen_cell(1, 23).attribute, 0x07);
  EXPECT_EQ(screen_cursor_row(), 23);
}

TEST_F(InstallSequence, DrivePromptAndConfirmation) {
  EXPECT_EQ(run({archive}, " "), 0);
  EXPECT_EQ(screen_line(13), centered("To which drive do you wish to install it?"));
  EXPECT_EQ(screen_line(14), centered("Press drive letter (C, D, E, F,...) or ESC to abort."));

  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  // The letter is folded and not echoed; N at the confirmation aborts.
  EXPECT_EQ(run({archive}, " cN"), 0);
  EXPECT_EQ(screen_line(13), centered("About to start installing to C:\\STARPLT."));
  EXPECT_EQ(screen_line(14), centered("Do you want to do this now?"));
  EXPECT_EQ(screen_line(15), centered("(Press Y for Yes or N for No.)"));
  EXPECT_EQ(screen_line(17), centered("Installation aborted by user."));
  EXPECT_FALSE(std::filesystem::exists(installed("STARPLT")));
}

// Ctrl-C at any prompt stops the installation as ESC does: the keys after
// it, which would install, are never read.
TEST_F(InstallSequence, CtrlCAtEveryPromptAborts) {
  for (const std::string keys : {"\x03 cy", " \x03cy", " c\x03y"}) {
    test_support::start_fresh_run();
    map_drive('C', drive_c.path().c_str());
    EXPECT_EQ(run({archive}, keys), 0) << testing::PrintToString(keys);
    bool aborted = false;
    for (int row = 1; row <= SCREEN_ROWS; ++row) aborted |= screen_line(row) == centered("Installation aborted by user.");
    EXPECT_TRUE(aborted) << testing::PrintToString(keys);
    EXPECT_FALSE(std::filesystem::exists(installed("STARPLT")));
  }
}

TEST_F(InstallSequence, CompleteInteractiveInstallation) {
  EXPECT_EQ(run({archive}, " cy"), 1);
  const pellarc::ArchiveSpec blueprint = test_support::sample_product();
  EXPECT_EQ(read_file(installed("STARPLT/README.TXT")), blueprint.entries[0].data);
  EXPECT_EQ(read_file(installed("STARPLT/PILOT.EXE")), blueprint.entries[1].data);
  EXPECT_EQ(read_file(installed("STARPLT/DATA/LEVELS.DAT")), blueprint.entries[2].data);
  EXPECT_EQ(read_file(installed("STARPLT/RERUZI.SHL")), test_support::bytes_of("SP210\r\n"));

  EXPECT_TRUE(screen_showed(14, centered("Installing Star Pilot to C:\\STARPLT.")));
  EXPECT_TRUE(screen_showed(16, centered("Type PILOT to start the game.")));
  EXPECT_TRUE(screen_showed(17, centered("Read README.TXT first.")));
  const std::uint32_t total = 25 + 40000 + 3000;
  EXPECT_TRUE(screen_showed(20, centered("Installed " + std::string(3, ' ') + std::to_string(total) + " bytes of " +
                                         std::string(3, ' ') + std::to_string(total) + ".")));
  EXPECT_EQ(screen_line(13), centered("Finished installing Star Pilot."));
  EXPECT_EQ(screen_line(14), centered("To run Star Pilot now, type:   PILOT"));
  EXPECT_EQ(current_drive(), 3);
}

TEST_F(InstallSequence, InstalledFileCarriesItsStoredDateAndTime) {
  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  blueprint.entries[0].file_date = static_cast<std::uint16_t>(((1993 - 1980) << 9) | (11 << 5) | 23);
  blueprint.entries[0].file_time = static_cast<std::uint16_t>((14 << 11) | (35 << 5) | (58 / 2));
  blueprint.entries[1].file_date = blueprint.entries[0].file_date;
  blueprint.entries[1].file_time = blueprint.entries[0].file_time;
  archive = write_archive(blueprint);
  EXPECT_EQ(run({archive, "/AUTO"}), 1);
  for (const char* name : {"STARPLT/README.TXT", "STARPLT/PILOT.EXE"}) {
    struct stat info {};
    ASSERT_EQ(stat(installed(name).c_str(), &info), 0);
    std::tm local{};
    localtime_r(&info.st_mtime, &local);
    EXPECT_EQ(local.tm_year + 1900, 1993);
    EXPECT_EQ(local.tm_mon + 1, 11);
    EXPECT_EQ(local.tm_mday, 23);
    EXPECT_EQ(local.tm_hour, 14);
    EXPECT_EQ(local.tm_min, 35);
    EXPECT_EQ(local.tm_sec, 58);
  }
}

TEST_F(InstallSequence, UnattendedAsksNothingAndStaysInPlace) {
  EXPECT_EQ(run({archive, "/auto"}), 1);
  EXPECT_TRUE(std::filesystem::exists(installed("STARPLT/PILOT.EXE")));
  EXPECT_EQ(screen_line(13), centered("Finished installing Star Pilot."));
  EXPECT_EQ(screen_line(14), "");  // no "To run" line
  EXPECT_EQ(screen_line(2), centered("Star Pilot"));
}

TEST_F(InstallSequence, BandHeightFromTheTitleFields) {
  struct Case {
    bool version, publisher, subtitle, hide_copyright;
    int height;
  };
  const Case cases[] = {
      {true, true, true, false, 7}, {true, false, true, false, 6}, {false, false, false, true, 3},
      {false, false, false, false, 4}, {true, true, true, true, 6}, {false, true, false, true, 4},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    map_drive('C', drive_c.path().c_str());
    pellarc::ArchiveSpec blueprint = test_support::sample_product();
    if (!c.version) blueprint.product.product_version = {};
    if (!c.publisher) blueprint.product.publisher = {};
    if (!c.subtitle) blueprint.product.subtitle = {};
    blueprint.product.hide_copyright = c.hide_copyright ? 1 : 0;
    archive = write_archive(blueprint);
    EXPECT_EQ(run({archive}), 0);
    EXPECT_EQ(title_band_height(), c.height);
    EXPECT_EQ(screen_cell(1, c.height).attribute, 0x4E);
    EXPECT_EQ(screen_cell(1, c.height + 1).attribute, 0x1F);
    EXPECT_EQ(screen_line(c.height), "");
    // The introduction stands on row 11 whatever the band's height.
    EXPECT_EQ(screen_line(11), centered("This installation procedure will create a new directory"));
  }
}

TEST_F(InstallSequence, TitleLineOrder) {
  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  blueprint.product.subtitle_after_copyright = 1;
  archive = write_archive(blueprint);
  EXPECT_EQ(run({archive}), 0);
  EXPECT_EQ(screen_line(5), centered("Copyright (C) 1993 Orbital Games"));
  EXPECT_EQ(screen_line(6), centered("The Space Flight Simulator"));

  // An empty holder keeps its row in the band but writes nothing there.
  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  blueprint.product.copyright_holder = {};
  archive = write_archive(blueprint);
  EXPECT_EQ(run({archive}), 0);
  EXPECT_EQ(screen_line(5), centered("The Space Flight Simulator"));
  EXPECT_EQ(screen_line(6), "");
  EXPECT_EQ(screen_cell(1, 7).attribute, 0x4E);
}

TEST_F(InstallSequence, RootDestinationUsesThePlaceWording) {
  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  pellarc::put_text(blueprint.product.install_directory, "\\");
  archive = write_archive(blueprint);
  EXPECT_EQ(run({archive}), 0);
  EXPECT_EQ(screen_line(11), centered("This installation procedure will place"));
  EXPECT_EQ(screen_line(12), centered("Star Pilot on your disk."));
}

TEST_F(InstallSequence, DriveKeys) {
  struct Case {
    std::string keys;
    int beeps;
    const char* confirmation;  // nullptr: the run ended in an error report
  };
  const Case cases[] = {
      {" 1.d", 2, "About to start installing to D:\\STARPLT."},
      // Up arrow: 0 beeps, its scan code 48h is the letter H.
      {std::string(" \0\x48", 3), 1, "About to start installing to H:\\STARPLT."},
      // F1: 0 and 3Bh both beep.
      {std::string(" \0\x3b" "e", 4), 2, "About to start installing to E:\\STARPLT."},
      // An extended key at the space-bar prompt: its scan code is the drive key.
      {std::string("\0\x48", 2), 0, "About to start installing to H:\\STARPLT."},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    map_drive('C', drive_c.path().c_str());
    EXPECT_EQ(run({archive}, c.keys), 0);
    EXPECT_EQ(screen_line(13), centered(c.confirmation)) << c.keys.size();
    EXPECT_EQ(beep_count(), c.beeps);
  }
}

TEST_F(InstallSequence, FreeSpaceErrorsByDriveLetter) {
  // H has no drive behind it: class 5; A is below C: class 7.
  struct Case {
    std::string keys;
    int row;  // class 5 has three lines, class 7 two for a small product
    const char* error_line;
  };
  const Case cases[] = {
      {" hy", 16, "that you encountered error #5 at position 1"},
      {" ay", 15, "that you encountered error #7 at position 1"},
  };
  for (const Case& c : cases) {
    test_support::start_fresh_run();
    map_drive('C', drive_c.path().c_str());
    EXPECT_EQ(run({archive}, c.keys), 0);
    EXPECT_EQ(screen_line(c.row), centered(c.error_line));
  }
  // A drive too small for the product: the requirement is larger than any disk.
  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  pellarc::Bytes bytes = pellarc::build_archive(test_support::sample_product());
  pellarc::change_product_info(bytes, [](ProductInfo& product) {
    product.space_needed_small_clusters = 0xFFFFFFFF;
    product.space_needed_large_clusters = 0xFFFFFFFF;
  });
  EXPECT_EQ(run({write_archive_bytes(bytes), "/AUTO"}), 0);
  EXPECT_EQ(screen_line(16), centered("that you encountered error #5 at position 1"));
}

// The names in a directory, as a sorted list.
std::vector<std::string> names_in(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& item : std::filesystem::directory_iterator(directory)) names.push_back(item.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A damaged file never takes the place of a good one: installed over an
// earlier installation, the run stops at the damaged entry with every file
// of the earlier installation as it was, and nothing half-written beside.
TEST_F(InstallSequence, ChecksumMismatchStopsAfterTheDamagedFile) {
  const pellarc::ArchiveSpec good = test_support::sample_product();
  ASSERT_EQ(run({write_archive(good), "/AUTO"}), 1);
  const std::vector<std::string> installed_names = names_in(installed("STARPLT"));

  pellarc::ArchiveSpec blueprint = good;
  blueprint.entries[0].data = test_support::bytes_of("a newer README");
  blueprint.entries[1].data = test_support::bytes_of("damaged");
  blueprint.entries[1].stored_checksum = 0x1234;
  pellarc::EntrySpec empty;
  empty.name = "EMPTY.DAT";
  empty.stored_checksum = 0x5555;  // never compared for an empty file
  blueprint.entries.insert(blueprint.entries.begin(), empty);
  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  EXPECT_EQ(run({write_archive(blueprint), "/AUTO"}), 0);
  EXPECT_EQ(screen_line(11), centered("An error occurred in checking the integrity of the files."));
  EXPECT_EQ(screen_line(15), centered("that you encountered error #4 at position 1"));
  EXPECT_TRUE(std::filesystem::exists(installed("STARPLT/EMPTY.DAT")));
  EXPECT_EQ(read_file(installed("STARPLT/README.TXT")), blueprint.entries[1].data);
  EXPECT_EQ(read_file(installed("STARPLT/PILOT.EXE")), good.entries[1].data);
  std::vector<std::string> expected_names = installed_names;
  expected_names.push_back("EMPTY.DAT");
  std::sort(expected_names.begin(), expected_names.end());
  EXPECT_EQ(names_in(installed("STARPLT")), expected_names);
}

// A file installed again gets new bytes under its name only: another name
// of the same file (a hard link) keeps the old bytes, and the new file
// keeps the old one's permissions.
TEST_F(InstallSequence, ReplacedFilesKeepTheirLinksAndPermissions) {
  const pellarc::ArchiveSpec product = test_support::sample_product();
  archive = write_archive(product);
  ASSERT_EQ(run({archive, "/AUTO"}), 1);
  const std::filesystem::path victim = archives.path() / "victim";
  test_support::write_file(victim, test_support::bytes_of("someone else's file"));
  std::filesystem::remove(installed("STARPLT/README.TXT"));
  std::filesystem::create_hard_link(victim, installed("STARPLT/README.TXT"));
  chmod(installed("STARPLT/PILOT.EXE").c_str(), 0750);
  const std::vector<std::string> installed_names = names_in(installed("STARPLT"));

  test_support::start_fresh_run();
  map_drive('C', drive_c.path().c_str());
  EXPECT_EQ(run({archive, "/AUTO"}), 1);
  EXPECT_EQ(read_file(installed("STARPLT/README.TXT")), product.entries[0].data);
  EXPECT_EQ(read_file(victim), test_support::bytes_of("someone else's file"));
  EXPECT_EQ(std::filesystem::hard_link_count(victim), 1u);
  struct stat info {};
  ASSERT_EQ(stat(installed("STARPLT/PILOT.EXE").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0750u);
  EXPECT_EQ(names_in(installed("STARPLT")), installed_names);
}

TEST_F(InstallSequence, EmptyArchiveGoesStraightToTheEnd) {
  pellarc::ArchiveSpec blueprint = test_support::sample_product();
  blueprint.entries.clear();
  archive = write_archive(blueprint);
  EXPECT_EQ(run({archive, "/AUTO"}), 1);
  EXPECT_TRUE(screen_showed(20, centered("Installed        0 bytes of        0.")));
  EXPECT_EQ(screen_line(13), centered("Finished installing Star Pilot."));
}
