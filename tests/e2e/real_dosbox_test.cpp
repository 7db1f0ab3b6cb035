// What DOSBox itself makes of our work, for the people who install into
// DOSBox setups: it reads every diskette size pellarc writes with
// --images, byte for byte, and it maps drives from a configuration where
// the installer's --dosbox-conf maps them. DOSBox runs headless (SDL's
// dummy video and sound) with an [autoexec] section that copies files from
// the images to a mounted host directory and exits. Skipped where DOSBox
// is not installed.
#include <gtest/gtest.h>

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

bool dosbox_installed() {
  return run_child("sh", {"sh", "-c", "command -v dosbox"}).status == 0;
}

class RealDosbox : public EndToEndTest {
 protected:
  void SetUp() override {
    if (!dosbox_installed()) GTEST_SKIP() << "DOSBox is not installed";
    // Two products: "large", of bytes that do not compress, takes two
    // diskettes of every size; "small" fits on one.
    std::mt19937 random(74);
    pellarc::Bytes data(1600000);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
    const std::string text = "Read me first.\r\n";
    const pellarc::Bytes readme(text.begin(), text.end());
    write_product_file("large", "DATA.BIN", data);
    write_product_file("small", "DATA.BIN", pellarc::Bytes(data.begin(), data.begin() + 100000));
    for (const char* product : {"large", "small"}) write_product_file(product, "README.TXT", readme);
    std::ofstream(scratch / "product.toml") << "product_name = \"Dosbox Check\"\n"
                                            << "install_directory = \"\\\\CHECK\"\n";
  }

  void write_product_file(const std::string& product, const std::string& name, const pellarc::Bytes& bytes) {
    fs::create_directories(scratch / product);
    std::ofstream(scratch / product / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // PREFIX1.IMG, PREFIX2.IMG, ... of `product` on diskettes of `size`;
  // returns their names.
  std::vector<std::string> write_images(const std::string& product, const std::string& prefix,
                                        const std::string& size) {
    const ChildRun created = run_child(PELLARC_BINARY,
                                       {"pellarc", "create", "--images", prefix, "--volume-size", size, "-o",
                                        "GAME.PLC", "--product", "product.toml", product},
                                       {std::nullopt, scratch.path(), std::chrono::seconds(120)});
    EXPECT_EQ(created.status, 0) << created.errors;
    std::vector<std::string> images;
    for (int n = 1; fs::exists(scratch / (prefix + std::to_string(n) + ".IMG")); ++n)
      images.push_back(prefix + std::to_string(n) + ".IMG");
    return images;
  }

  // Runs DOSBox in the scratch directory on the configuration `conf`,
  // written to conf/dosbox.conf: relative paths in it are then from the
  // current directory, not from the file's.
  ChildRun run_dosbox(const std::string& conf) {
    fs::create_directories(scratch / "conf");
    std::ofstream(scratch / "conf" / "dosbox.conf") << conf;
    return run_child("env",
                     {"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "dosbox", "-conf", "conf/dosbox.conf",
                      "-exit"},
                     {std::nullopt, scratch.path(), std::chrono::seconds(60)});
  }

  ChildRun run_pellarc(const std::vector<std::string>& arguments, const fs::path& directory) {
    std::vector<std::string> argv{"pellarc"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return run_child(PELLARC_BINARY, argv, {std::nullopt, directory, std::chrono::seconds(60)});
  }

  void expect_product_in(const fs::path& directory, const std::string& product) {
    for (const char* name : {"DATA.BIN", "README.TXT"})
      EXPECT_EQ(test_support::read_file(directory / name), test_support::read_file(scratch / product / name))
          << directory / name;
  }
};

TEST_F(RealDosbox, ReadsTheImagesOfEveryDisketteSize) {
  struct Diskette {
    const char* size;
    const char* prefix;
  };
  for (const Diskette diskette : {Diskette{"360K", "K360"}, Diskette{"720K", "K720"}, Diskette{"1.2M", "M12"},
                                  Diskette{"1.44M", "M144"}}) {
    SCOPED_TRACE(diskette.size);
    const std::string prefix = diskette.prefix;
    const std::vector<std::string> images = write_images("large", prefix, diskette.size);
    ASSERT_GE(images.size(), 2u);
    // DOSBox copies every image's files to a host directory, one image at
    // a time in drive A.
    const std::string copies = "copies-" + prefix;
    fs::create_directories(scratch / copies);
    std::string conf = "[autoexec]\nmount c " + copies + "\n";
    for (const std::string& image : images)
      conf += "imgmount a " + image + " -t floppy\ncopy a:\\*.* c:\\\nmount -u a\n";
    conf += "exit\n";
    const ChildRun dosbox = run_dosbox(conf);
    ASSERT_FALSE(dosbox.timed_out);
    ASSERT_TRUE(fs::exists(scratch / copies / "GAME.PLC")) << dosbox.output;
    // The volumes DOSBox read make a sound archive that gives the product.
    const ChildRun tested = run_pellarc({"test", "GAME.PLC"}, scratch / copies);
    EXPECT_EQ(tested.status, 0) << tested.output << tested.errors;
    const ChildRun extracted = run_pellarc({"extract", "-d", "out", "GAME.PLC"}, scratch / copies);
    EXPECT_EQ(extracted.status, 0) << extracted.errors;
    expect_product_in(scratch / copies / "out", "large");
  }
}

TEST_F(RealDosbox, MapsDrivesWhereTheInstallerDoes) {
  // A product on one diskette: DOSBox 0.74 takes one floppy image per
  // imgmount line (later versions take a set, as the installer does).
  ASSERT_EQ(write_images("small", "ONE", "1.44M").size(), 1u);
  fs::create_directories(scratch / "dos c");
  // One configuration for both: DOSBox copies the archive from its drive
  // A to its drive C; the installer reads only the mount lines and
  // installs from drive A into its drive C.
  const ChildRun dosbox = run_dosbox("[autoexec]\nmount c \"dos c\"\nimgmount a ONE1.IMG -t floppy\n"
                                     "copy a:\\GAME.PLC c:\\\nexit\n");
  ASSERT_FALSE(dosbox.timed_out);
  EXPECT_TRUE(fs::exists(scratch / "dos c" / "GAME.PLC")) << dosbox.output;

  const ChildRun installed =
      run_child("./pinstall", {"./pinstall", "--dosbox-conf", "conf/dosbox.conf", "--unix-status", "A:GAME.PLC", "/AUTO"},
                {std::nullopt, scratch.path(), std::chrono::seconds(120)});
  ASSERT_FALSE(installed.timed_out);
  EXPECT_EQ(installed.status, 0) << installed.errors;
  expect_product_in(scratch / "dos c" / "CHECK", "small");
}

}  // namespace
}  // namespace e2e
