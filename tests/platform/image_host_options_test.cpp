// The host options that bring images and DOSBox drive maps: --drive X=IMAGE
// sets and --dosbox-conf, and how they end a command line they refuse.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "platform/host_options.h"
#include "support/diskette_images.h"

namespace fs = std::filesystem;
using namespace pinstall;

namespace {

// The fixture has two 360K images, each holding one volume file, a directory name with a space,
// and a home directory. The process's current directory is scratch, so relative option values
// resolve there. HOME is pointed at scratch/home so that "~" in a configuration leads into it, and
// it is reset in TearDown.
class ImageHostOptionsTest : public ScratchDriveC {
 protected:
  void SetUp() override {
    ScratchDriveC::SetUp();
    for (const char* name : {"D1.IMG", "D2.IMG"}) {
      const std::string volume = std::string(name) == "D1.IMG" ? "GAME.PLC" : "GAME.002";
      test_support::make_diskette_image(scratch / name, 360, {{volume, {1, 2, 3}}});
    }
    fs::create_directories(scratch / "dos games");
    fs::create_directories(scratch / "home" / "dos");
    fs::current_path(scratch.path());  // relative paths are taken from here
    const char* home = std::getenv("HOME");
    saved_home = home != nullptr ? home : "";
    setenv("HOME", (scratch / "home").c_str(), 1);
  }
  void TearDown() override {
    setenv("HOME", saved_home.c_str(), 1);
    ScratchDriveC::TearDown();
  }

  // Runs the host options of `words`; what stays is the DOS command line.
  HostOptions take(std::vector<std::string> words) {
    // A program name is put first as argv[0]. The char pointers point into `words`, which outlives
    // the call.
    words.insert(words.begin(), "pinstall");
    std::vector<char*> arguments;
    for (std::string& word : words) arguments.push_back(word.data());
    arguments.push_back(nullptr);
    // `count` after the call is used as the end of the words left, so only the DOS command line is
    // kept, argv[0] excepted.
    int count = static_cast<int>(words.size());
    // Messages go to a temporary file that is read back whole into `messages`, which lets tests
    // check their text and their line count.
    std::FILE* messages_file = std::tmpfile();
    const HostOptions options = take_host_options(count, arguments.data(), messages_file);
    std::rewind(messages_file);
    messages.clear();
    for (int c; (c = std::fgetc(messages_file)) != EOF;) messages += static_cast<char>(c);
    std::fclose(messages_file);
    dos_words.assign(arguments.begin() + 1, arguments.begin() + count);
    return options;
  }

  void write_config(const std::string& text) { std::ofstream(scratch / "dosbox.conf") << text; }

  // Which of the two volumes the drive's inserted image shows.
  static std::string inserted(char letter) {
    const std::string drive = std::string(1, letter) + ":\\";
    const bool first = file_exists(drive + "GAME.PLC");
    const bool second = file_exists(drive + "GAME.002");
    return first ? "D1" : second ? "D2" : "none";
  }
  static bool file_exists(const std::string& path) {
    const int handle = open_handle_read(path.c_str());
    close_handle(handle);
    return handle >= 0;
  }
  // Expected directories are canonical host paths, so they compare equal however the option
  // spelled them.
  std::string canonical(const std::string& name) const { return fs::canonical(scratch / name).string(); }

  std::string messages;
  std::vector<std::string> dos_words;
  std::string saved_home;
};

TEST_F(ImageHostOptionsTest, DriveOptionsWithImagesFormAChangerSetPerLetter) {
  const HostOptions options =
      take({"--drive", "A=D1.IMG", "--drive", "C=dos games", "--drive=a=D2.IMG", "A:INSTALL.EXE", "/AUTO"});
  EXPECT_EQ(options.action, HostAction::run) << messages;
  EXPECT_EQ(dos_words, (std::vector<std::string>{"A:INSTALL.EXE", "/AUTO"}));
  EXPECT_TRUE(is_image_drive('A'));
  EXPECT_EQ(std::string(drive_host_directory('C')), canonical("dos games"));
  EXPECT_EQ(inserted('A'), "D1");
  insert_next_disk("A:\\GAME.PLC");
  EXPECT_EQ(inserted('A'), "D2") << "the second image belongs to the same set";

  // A directory for the letter ends the set; images after it start anew.
  take({"--drive", "A=D1.IMG", "--drive", "A=dos games", "--drive", "A=D2.IMG"});
  EXPECT_EQ(inserted('A'), "D2");
  insert_next_disk("A:\\GAME.PLC");
  EXPECT_EQ(inserted('A'), "D2") << "a set of one";
}

TEST_F(ImageHostOptionsTest, RefusedDriveOptionsNameWhatTheyWanted) {
  // Each refused value is tried in turn: a missing image, an empty value, a letter that is no
  // drive, and no "=" at all. Each message must name the X=IMAGE form.
  for (const char* value : {"A=MISSING.IMG", "A=", "1=D1.IMG", "A"}) {
    SCOPED_TRACE(value);
    EXPECT_EQ(take({"--drive", value, "GAME.PLC"}).action, HostAction::refuse);
    EXPECT_NE(messages.find("X=IMAGE"), std::string::npos) << messages;
    // The first newline must be the last character, so the message is exactly one line.
    EXPECT_EQ(messages.find('\n'), messages.size() - 1) << "one line: " << messages;
  }
}

// A configuration as DOSBox Staging writes it, edited by its user.
TEST_F(ImageHostOptionsTest, DosboxConfigurationBecomesTheDriveMap) {
  // Only the [autoexec] lines matter for the map: a quoted directory with an extra option, a "~"
  // path resolved through HOME, and an imgmount of two images that form A's set.
  write_config(
      "[sdl]\nfullscreen=false\n"
      "[autoexec]\n"
      "@echo off\n"
      "mount c \"dos games\" -freesize 1024\n"
      "mount d ~/dos\n"
      "imgmount a D1.IMG \"./D2.IMG\" -t floppy\n"
      "c:\n");
  // E, mapped before --dosbox-conf, is gone afterwards, and success prints nothing.
  const HostOptions options = take({"--drive", "E=dos games", "--dosbox-conf", "dosbox.conf", "A:INSTALL.EXE"});
  EXPECT_EQ(options.action, HostAction::run) << messages;
  EXPECT_EQ(messages, "");
  EXPECT_EQ(dos_words, std::vector<std::string>{"A:INSTALL.EXE"});
  EXPECT_EQ(std::string(drive_host_directory('C')), canonical("dos games"));
  EXPECT_EQ(std::string(drive_host_directory('D')), canonical("home/dos"));
  EXPECT_FALSE(drive_exists('E')) << "the configuration's map replaces the one before it";
  EXPECT_EQ(inserted('A'), "D1");
  insert_next_disk("A:\\GAME.PLC");
  EXPECT_EQ(inserted('A'), "D2");

  // --drive options after it change single drives.
  take({"--dosbox-conf=dosbox.conf", "--drive", "D=dos games", "--drive", "A=D2.IMG"});
  EXPECT_EQ(std::string(drive_host_directory('C')), canonical("dos games"));
  EXPECT_EQ(std::string(drive_host_directory('D')), canonical("dos games"));
  EXPECT_EQ(inserted('A'), "D2");
  insert_next_disk("A:\\GAME.PLC");
  EXPECT_EQ(inserted('A'), "D2") << "the configuration's set was replaced, not grown";
}

TEST_F(ImageHostOptionsTest, ConfigurationsThatMapNoDriveAreRefusedWithOneLine) {
  struct Case {
    const char* what;
    const char* config;  // nullptr: no file at all
    const char* in_message;
  };
  const Case cases[] = {
      {"no [autoexec]", "[sdl]\nfullscreen=false\n[cpu]\ncycles=max\n", "no [autoexec] section"},
      {"no mount line", "[autoexec]\n@echo off\nmount\n", "no mount or imgmount line"},
      {"a missing directory", "[autoexec]\nmount c /nonexistent/dos\n", "'/nonexistent/dos' is no directory"},
      {"a missing image", "[autoexec]\nimgmount a D1.IMG NOPE.IMG -t floppy\n", "is no image file"},
      {"no such file", nullptr, "readable DOSBox configuration"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file left over from the previous case is removed, so the case with no configuration
    // finds no file.
    fs::remove(scratch / "dosbox.conf");
    if (c.config != nullptr) write_config(c.config);
    EXPECT_EQ(take({"--dosbox-conf", "dosbox.conf", "GAME.PLC", "--unix-status"}).action, HostAction::refuse);
    EXPECT_NE(messages.find(c.in_message), std::string::npos) << messages;
    EXPECT_EQ(messages.find('\n'), messages.size() - 1) << "one line: " << messages;
  }
}

}  // namespace
