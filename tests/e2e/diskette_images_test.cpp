// The installer run on a product shipped as three diskette images: in a
// terminal through its dialogue and the disk prompt, unattended without a
// key, from a DOSBox configuration, and onto an image drive, which is a
// write-protected diskette.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "support/diskette_images.h"
#include "support/screen_text.h"
#include "terminal_fixture.h"

namespace e2e {
namespace {

using test_support::centered;

class DisketteImagesTest : public TerminalTest {
 protected:
  DisketteImagesTest() {
    const pellarc::Bytes archive = pellarc::build_archive(blueprint);
    pellarc::VolumeCut cut;
    cut.file_lengths = {archive.size() / 3, archive.size() / 3};
    volumes = pellarc::cut_volumes(archive, cut);
  }

  // DISKn.IMG, a 720K diskette holding volume n (or nothing when `blank`).
  std::string diskette(int number, bool blank = false) {
    const std::string name = "DISK" + std::to_string(number) + ".IMG";
    std::vector<test_support::ImageFile> files;
    if (!blank) files.push_back({volume_name(number), volumes[static_cast<std::size_t>(number - 1)]});
    test_support::make_diskette_image(scratch / name, 720, files);
    return name;
  }
  static std::string volume_name(int number) { return number == 1 ? "INSTALL.PLC" : "INSTALL.00" + std::to_string(number); }

  ChildRun run_batch(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"./pinstall"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_child("./pinstall", argv, {std::nullopt, scratch.path()});
  }

  std::vector<pellarc::Bytes> volumes;
};

// The set's third diskette is blank at first: the changer finds disk 2 by
// itself, the prompt asks for disk 3, the user puts the volume on the
// third image and presses the space bar, which inserts it.
TEST_F(DisketteImagesTest, ThreeImagesInstallThroughTheDialogueAndTheDiskPrompt) {
  const std::string third = diskette(3, true);
  TmuxSession pane(scratch.path());
  pane.run(pinstall_command("--drive A=" + diskette(1) + " --drive A=" + diskette(2) + " --drive A=" + third +
                            " A:INSTALL.PLC"));
  answer_the_dialogue(pane);
  expect_screen(pane, sample_screen({{PROMPT_ROW, centered("Insert disk number 3 and press SPACE BAR,")},
                                     {14, centered("or press ESC to abort.")}}));

  test_support::add_image_file(scratch / third, {volume_name(3), volumes[2]});
  pane.press("Space");
  EXPECT_EQ(wait_for_status(), 1);
  expect_screen(pane, sample_screen({{PROMPT_ROW, centered("Finished installing Star Pilot.")},
                                     {14, centered("To run Star Pilot now, type:   PILOT")},
                                     {SHELL_ROW, SHELL_PROMPT}}));
  const std::string recording = pane.recording_once([](const std::string& bytes) {
    return bytes.find("Installing from disk number 3.") != std::string::npos;
  });
  EXPECT_NE(recording.find("Installing from disk number 2."), std::string::npos);
  EXPECT_EQ(recording.find("Insert disk number 2"), std::string::npos) << "the changer found disk 2";
  expect_sample_installed(drive_c() / "STARPLT");
}

TEST_F(DisketteImagesTest, UnattendedRunInstallsTheWholeSetWithoutAKey) {
  const ChildRun run = run_batch({"--drive", "A=" + diskette(2), "--drive", "A=" + diskette(3), "--drive",
                                  "A=" + diskette(1), "--drive", "C=C", "--unix-status", "a:install.plc", "/AUTO"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Installing from disk number 2.\n"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("Installing from disk number 3.\n"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("Insert disk"), std::string::npos) << run.errors;
  EXPECT_NE(run.errors.find("Finished installing Star Pilot."), std::string::npos) << run.errors;
  expect_sample_installed(drive_c() / "STARPLT");
}

TEST_F(DisketteImagesTest, DosboxConfigurationGivesTheDrives) {
  std::filesystem::create_directories(scratch / "dos games");
  std::ofstream(scratch / "dosbox.conf") << "[sdl]\nfullscreen=false\n\n[autoexec]\n# drives\n@echo off\n"
                                         << "mount C \"dos games\" -freesize 512\n"
                                         << "imgmount a " << diskette(1) << " " << diskette(2) << " "
                                         << diskette(3) << " -t floppy\n"
                                         << "a:\n";
  const ChildRun run = run_batch({"--dosbox-conf", "dosbox.conf", "A:INSTALL.PLC", "/AUTO"});
  EXPECT_EQ(run.status, 1) << run.errors;
  expect_sample_installed(scratch / "dos games" / "STARPLT");

  std::ofstream(scratch / "plain.conf") << "[sdl]\nfullscreen=false\n";
  const ChildRun refused = run_batch({"--dosbox-conf", "plain.conf", "--unix-status", "A:INSTALL.PLC", "/AUTO"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.errors, "pinstall: plain.conf: no [autoexec] section, so it maps no drive\n");
}

// Writing to an image drive fails where writing to a write-protected
// diskette fails, with the installer's own error, and the image stays as
// it was.
TEST_F(DisketteImagesTest, InstallingOntoAnImageDriveFailsAsOnAWriteProtectedDiskette) {
  test_support::make_blank_diskette(scratch / "BLANK.IMG", 1440);
  const pellarc::Bytes before = test_support::read_file(scratch / "BLANK.IMG");
  const ChildRun run = run_batch({"--drive", "C=C", "--drive", "D=BLANK.IMG", "--unix-status", "GAME.PLC", "/AUTO",
                                  "D:"});
  EXPECT_EQ(run.status, 1) << run.errors;
  EXPECT_NE(run.errors.find("or the disk may have a write-protect tab on it,"), std::string::npos) << run.errors;
  // The marker file is the first file the sample product writes.
  EXPECT_NE(run.errors.find("error #2 at position 21\n"), std::string::npos) << run.errors;
  EXPECT_EQ(test_support::read_file(scratch / "BLANK.IMG"), before);
}

}  // namespace
}  // namespace e2e
