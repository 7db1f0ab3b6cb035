// A product from its files to its installation through diskette images
// only: pellarc writes it onto a set of 1.44M images, and the installer,
// given the images in another order (or a DOSBox configuration that mounts
// them), installs every file byte for byte with its date and time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "child_process.h"
#include "e2e_fixture.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

struct ProductFile {
  const char* path;  // below the input directory, as DOS would store it
  std::size_t size;
  bool text;
};

// More than two diskettes' worth, so the set has three images: two large
// files of bytes that do not compress, small ones, a subdirectory.
constexpr ProductFile PRODUCT_FILES[] = {
    {"PART1.DAT", 1700000, false},
    {"PART2.DAT", 1500000, false},
    {"README.TXT", 3000, true},
    {"DOCS/MANUAL.TXT", 20000, true},
};

std::time_t stamp_of(int index) {
  std::tm local{};
  local.tm_year = 94;
  local.tm_mon = 5;
  local.tm_mday = 15 + index;
  local.tm_hour = 12;
  local.tm_min = 34;
  local.tm_sec = 56;  // even: DOS keeps seconds in steps of two
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::time_t modification_time(const fs::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

class ImageSetStory : public EndToEndTest {
 protected:
  void SetUp() override {
    std::mt19937 random(15);
    int index = 0;
    for (const ProductFile& file : PRODUCT_FILES) {
      pellarc::Bytes bytes(file.size);
      for (std::uint8_t& byte : bytes)
        byte = file.text ? static_cast<std::uint8_t>("ab cd\r\n"[random() % 7]) : static_cast<std::uint8_t>(random());
      const fs::path path = scratch / "product" / file.path;
      fs::create_directories(path.parent_path());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                  static_cast<std::streamsize>(bytes.size()));
      const timespec times[2] = {{stamp_of(index), 0}, {stamp_of(index), 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
      ++index;
    }
    std::ofstream(scratch / "product.toml") << "product_name = \"Story Disks\"\n"
                                            << "install_directory = \"\\\\STORY\"\n";
    const ChildRun created =
        run_child(PELLARC_BINARY,
                  {"pellarc", "create", "--images", "SET", "--volume-size", "1.44M", "-o", "INSTALL.PLC",
                   "--product", "product.toml", "product"},
                  {std::nullopt, scratch.path(), std::chrono::seconds(300)});
    ASSERT_EQ(created.status, 0) << created.errors;
    ASSERT_TRUE(fs::exists(scratch / "SET3.IMG"));
    ASSERT_FALSE(fs::exists(scratch / "SET4.IMG")) << "the product should fill three diskettes";
  }

  ChildRun install(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv{"./pinstall"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_child("./pinstall", argv, {std::nullopt, scratch.path(), std::chrono::seconds(120)});
  }

  void expect_product_installed(const fs::path& directory) {
    int index = 0;
    for (const ProductFile& file : PRODUCT_FILES) {
      const fs::path installed = directory / file.path;
      EXPECT_EQ(test_support::read_file(installed), test_support::read_file(scratch / "product" / file.path))
          << file.path;
      EXPECT_EQ(modification_time(installed), stamp_of(index)) << file.path;
      ++index;
    }
  }
};

TEST_F(ImageSetStory, InstallsFromTheImagesInAnyOrder) {
  fs::create_directories(scratch / "DIR");
  const ChildRun run = install({"--drive", "A=SET3.IMG", "--drive", "A=SET1.IMG", "--drive", "A=SET2.IMG",
                                "--drive", "C=DIR", "--unix-status", "A:INSTALL.PLC", "/AUTO"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.errors.find("Insert disk"), std::string::npos) << run.errors;
  expect_product_installed(scratch / "DIR" / "STORY");
}

TEST_F(ImageSetStory, InstallsThroughADosboxConfiguration) {
  fs::create_directories(scratch / "dos c");
  std::ofstream(scratch / "dosbox.conf") << "[autoexec]\n"
                                         << "mount c \"dos c\"\n"
                                         << "imgmount a SET1.IMG SET2.IMG SET3.IMG -t floppy\n";
  const ChildRun run = install({"--dosbox-conf", "dosbox.conf", "--unix-status", "A:INSTALL.PLC", "/AUTO"});
  ASSERT_FALSE(run.timed_out);
  EXPECT_EQ(run.status, 0) << run.errors;
  expect_product_installed(scratch / "dos c" / "STORY");
}

}  // namespace
}  // namespace e2e
