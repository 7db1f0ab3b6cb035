// Archives on diskette images: create --images writes a set that fsck.fat
// and mtools accept, holding the same volumes as a cut into host files;
// --image reads archives from sets made by pellarc or by mkfs.fat and
// mcopy (names in any case, subdirectories, volumes spread in any order,
// the one archive found by content), and damaged images end in an error.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "media/fat_image_fixture.h"
#include "media/fat_image_writer.h"
#include "pellarc/archive_writer.h"
#include "pellarc/dos_names.h"
#include "pellarc/volume_sizes.h"
#include "pellarc_runner.h"
#include "support/diskette_images.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;
using pellarc::Bytes;
using test_support::ImageFile;

// Inserts one "--image PATH" pair per image right after the verb at position 0, keeping the images
// in order. For example, {"test"} with d1 and d2 becomes {"test", "--image", d1, "--image", d2}.
// The arguments must hold at least the verb.
std::vector<std::string> with_images(std::vector<std::string> arguments, const std::vector<fs::path>& images) {
  const auto verb_end = arguments.begin() + 1;
  std::vector<std::string> options;
  for (const fs::path& image : images) {
    options.emplace_back("--image");
    options.push_back(image.string());
  }
  arguments.insert(verb_end, options.begin(), options.end());
  return arguments;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// size is used three ways: to look up the diskette geometry, as the cut size and as --volume-size.
// output is the -o name in whatever case the case chose. stub adds --sfx before the other options.
struct CreateCase {
  const char* size;
  const char* output;  // -o
  bool stub;           // behind an MZ program
};

class CreateImages : public testing::TestWithParam<CreateCase> {};

// Each image is a clean diskette holding exactly the volume that a cut
// into host files makes, and the set reads back in any order.
TEST_P(CreateImages, EachVolumeOnADisketteOfItsOwn) {
  // The size must name a known geometry, because the lookup result is dereferenced without a
  // check. The blank capacity must equal the parsed volume size, so a host cut and an image set
  // split at the same places.
  const CreateCase& param = GetParam();
  const media::DisketteGeometry& geometry = *media::find_diskette_geometry(param.size);
  EXPECT_EQ(media::blank_capacity(geometry), *pellarc::parse_volume_size(param.size));
  test_support::ScratchDirectory work;
  const fs::path input = work / "in";
  const std::uint32_t capacity = media::blank_capacity(geometry);
  // The data is one third larger than a whole diskette, and the -m stored option below keeps it
  // uncompressed, so the set needs at least two volumes, as the later ASSERT_GE requires. For
  // example, a capacity of 3000 gives 4000 bytes.
  put_file(input / "DATA.BIN", random_text(capacity + capacity / 3, 1));
  put_file(input / "DOCS/README.TXT", "Read me.\r\n");
  std::vector<std::string> common = {"-m", "stored", input.string()};
  if (param.stub) {
    pellarc::write_bytes(work / "STUB.EXE", pellarc::mz_stub(3000));
    common.insert(common.begin(), {"--sfx", (work / "STUB.EXE").string()});
  }
  fs::create_directories(work / "host");
  // The reference run cuts into host files under work/host at the same size, with the same
  // options.
  std::vector<std::string> cut = {"create", "-o", (work / "host" / param.output).string(), "-s", param.size};
  cut.insert(cut.end(), common.begin(), common.end());
  ASSERT_EQ(run_pellarc(cut).status, 0);
  // Here -o is a bare name. It becomes the file's name on the diskettes rather than a host path.
  std::vector<std::string> imaged = {"create", "-o", param.output, "--images", (work / "set" / "DISK").string(),
                                     "--volume-size", param.size};
  imaged.insert(imaged.end(), common.begin(), common.end());
  fs::create_directories(work / "set");
  const RunResult created = run_pellarc(imaged);
  ASSERT_EQ(created.status, 0) << created.err;
  // The relative -o path is checked in the current directory, where nothing may appear.
  EXPECT_FALSE(fs::exists(param.output));  // only the images are written

  // Names on the images are in DOS upper case, so "game.plc" is looked up as GAME.PLC.
  const std::string first = pellarc::dos_upper(param.output);
  std::vector<fs::path> images;
  // Volumes are counted from the host cut. Volume 1 carries the -o name and later ones the name
  // from volume_file_name. The loop stops at the first host file that is missing, and volume n
  // must sit on DISK<n>.IMG.
  for (int number = 1; fs::exists(work / "host" / (number == 1 ? param.output : pellarc::volume_file_name(param.output, number))); ++number) {
    const fs::path image = work / "set" / ("DISK" + std::to_string(number) + ".IMG");
    ASSERT_TRUE(fs::exists(image)) << image;
    images.push_back(image);
    // Each image is a full diskette: the geometry's sector count times 512 bytes.
    EXPECT_EQ(fs::file_size(image), geometry.total_sectors * 512u);
    // fsck.fat runs with -n, so it checks the file system without changing the image.
    test_support::run_image_tool({"fsck.fat", "-n", image.string()});
    const std::string name = number == 1 ? first : pellarc::volume_file_name(first, number);
    const fs::path host_volume =
        work / "host" / (number == 1 ? std::string(param.output) : pellarc::volume_file_name(param.output, number));
    // mtype prints the file stored on the image, which must be byte for byte the matching host
    // volume.
    EXPECT_EQ(test_support::run_image_tool({"mtype", "-i", image.string(), "::" + name}), read_text(host_volume))
        << name;
  }
  ASSERT_GE(images.size(), 2u);
  // The first entry must be an .IMG file and the count must equal the volumes, so no extra file,
  // such as a temporary, remains.
  EXPECT_EQ(fs::directory_iterator(work / "set")->path().extension(), ".IMG");  // no temporary left
  EXPECT_EQ(std::distance(fs::directory_iterator(work / "set"), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(images.size()));

  // Without ARCHIVE the first image is searched; the others in any order.
  std::vector<fs::path> reversed{images.front()};
  // The first image stays first and the rest are reversed. For example, [1, 2, 3] becomes [1, 3,
  // 2].
  reversed.insert(reversed.end(), images.rbegin(), images.rend() - 1);
  const RunResult tested = run_pellarc(with_images({"test"}, reversed));
  EXPECT_EQ(tested.status, 0) << tested.err;
  // The archive is named by image path, ":\" and its DOS name.
  EXPECT_EQ(tested.out, images.front().string() + ":\\" + first + ": OK, 2 entries\n");
  const RunResult extracted =
      run_pellarc(with_images({"extract", "-d", (work / "out").string(), "A:"}, reversed));
  EXPECT_EQ(extracted.status, 0) << extracted.err;
  EXPECT_EQ(read_text(work / "out" / "DATA.BIN"), read_text(input / "DATA.BIN"));
  EXPECT_EQ(read_text(work / "out" / "DOCS" / "README.TXT"), "Read me.\r\n");
}

// The output names differ in case to exercise dos_upper.
INSTANTIATE_TEST_SUITE_P(Diskettes, CreateImages,
                         testing::Values(CreateCase{"360K", "GAME.EXE", true}, CreateCase{"720K", "game.plc", false},
                                         CreateCase{"1.2M", "SETUP.EXE", true}, CreateCase{"1.44m", "Game.Plc", false}),
                         [](const testing::TestParamInfo<CreateCase>& created) {
                           // Test names may not hold '.', so "1.44m" becomes "Size1_44m".
                           std::string name = created.param.size;
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return "Size" + name;
                         });

// Each refusal is run with the same image prefix. Nothing may be written, which the final
// files_below check confirms for the whole directory.
TEST(CreateImages, RefusalsWriteNoImage) {
  test_support::ScratchDirectory work;
  put_file(work / "in" / "A.TXT", "a");
  const std::string prefix = (work / "DISK").string();
  struct Refusal {
    std::vector<std::string> options;
    const char* message;
  };
  for (const Refusal& refusal : {
           Refusal{{"-o", "GAME-ARCHIVE.PLC", "--volume-size", "1.44M"}, "is not a DOS 8.3 name"},
           Refusal{{"-o", "CON.PLC", "--volume-size", "1.44M"}, "is a DOS device name"},
           Refusal{{"-o", "GAME", "--volume-size", "1.44M"}, "give it a three-letter extension"},
           Refusal{{"-o", "GAME.PLC"}, "--images needs --volume-size 360K, 720K, 1.2M or 1.44M"},
           Refusal{{"-o", "GAME.PLC", "--volume-size", "100000"}, "the kind of diskette, not 100000"},
       }) {
    // The size check and the name check are each expected to refuse with status 1 before any image
    // is made.
    std::vector<std::string> arguments = {"create", "--images", prefix};
    arguments.insert(arguments.end(), refusal.options.begin(), refusal.options.end());
    arguments.push_back((work / "in").string());
    const RunResult refused = run_pellarc(arguments);
    EXPECT_EQ(refused.status, 1) << refusal.message;
    EXPECT_TRUE(contains(refused.err, refusal.message)) << refused.err;
  }
  // A set that cannot be written leaves nothing behind, not even a part.
  const RunResult unwritable = run_pellarc({"create", "--images", (work / "missing" / "DISK").string(), "-o",
                                            "GAME.PLC", "--volume-size", "720K", (work / "in").string()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_TRUE(contains(unwritable.err, "missing/DISK1.IMG: cannot be created")) << unwritable.err;
  EXPECT_EQ(files_below(work.path()), std::vector<std::string>{"in/A.TXT"});
}

// A one-diskette 360K set is written over a directory that already holds DISK2.IMG. The stale file
// is reported on stderr and left untouched, and the run still ends with status 0.
TEST(CreateImages, ImagesOfALongerEarlierSetAreNamed) {
  test_support::ScratchDirectory work;
  put_file(work / "in" / "A.TXT", "a");
  put_file(work / "DISK2.IMG", "an earlier set's second diskette");
  const RunResult created = run_pellarc({"create", "--images", (work / "DISK").string(), "-o", "GAME.PLC",
                                         "--volume-size", "360K", (work / "in").string()});
  EXPECT_EQ(created.status, 0);
  EXPECT_TRUE(contains(created.err, "DISK2.IMG: left from an earlier set and not part of this one (1 diskette)"))
      << created.err;
  EXPECT_EQ(read_text(work / "DISK2.IMG"), "an earlier set's second diskette");
}

// --- Sets made by mkfs.fat and mcopy ---

Bytes archive_bytes(const std::string& product, const std::vector<std::pair<std::string, std::string>>& files) {
  // Builds an archive in memory from a product name and named entries, setting no other product
  // field.
  pellarc::ArchiveSpec blueprint;
  pellarc::put_text(blueprint.product.product_name, product);
  for (const auto& [name, data] : files) {
    pellarc::EntrySpec entry;
    entry.name = name;
    entry.data.assign(data.begin(), data.end());
    blueprint.entries.push_back(entry);
  }
  return pellarc::build_archive(blueprint);
}

// Copies text byte for byte into Bytes.
Bytes as_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Each test gets a fresh set: one archive cut into three volumes and spread over diskettes of
// three different sizes, written by the image-making helpers rather than by pellarc.
struct ToolMadeSet : testing::Test {
  void SetUp() override {
    // 9000 bytes of random text cut every 4000 bytes must give exactly three volumes, or the rest
    // of the fixture is meaningless.
    const std::string big = random_text(9000, 5);
    volumes = pellarc::cut_volumes(archive_bytes("Game", {{"BIG.DAT", big}, {"README.TXT", "Hello"}}),
                                   pellarc::VolumeCut{{}, 4000, {}, {}, {}});
    ASSERT_EQ(volumes.size(), 3u);
    // The first volume under a mixed-case name in a subdirectory, the
    // later ones on the other diskettes in the other order.
    test_support::make_diskette_image(disk1, 720, {{"README.TXT", as_bytes("not an archive")},
                                                   {"PROG.EXE", pellarc::mz_stub(700)},
                                                   {"Sub/Game.Plc", volumes[0]}});
    // disk2 holds volume 3 and disk3 holds volume 2, so the volumes do not follow the disk order.
    test_support::make_diskette_image(disk2, 1440, {{"SUB/game.003", volumes[2]}});
    // A 10-byte decoy GAME.002 sits at the root of disk3, so volume 2 must be looked up in the
    // first volume's subdirectory and not by name alone.
    test_support::make_diskette_image(disk3, 360, {{"sub/GAME.002", volumes[1]}, {"GAME.002", Bytes(10, 'x')}});
  }

  test_support::ScratchDirectory work;
  // These paths are built from work, so work must stay declared before them.
  fs::path disk1 = work / "d1.img", disk2 = work / "d2.img", disk3 = work / "d3.img";
  std::vector<Bytes> volumes;
};

TEST_F(ToolMadeSet, ArchiveNamedInAnyCaseOrFoundByContent) {
  // A drive path, forward slashes, a leading slash and no name at all must all lead to the same
  // archive. The empty case searches the first image by content.
  for (const std::string named : {"a:\\sub\\game.plc", "SUB/GAME.PLC", "/Sub/Game.Plc", ""}) {
    std::vector<std::string> arguments = {"list", "--json"};
    if (!named.empty()) arguments.push_back(named);
    const RunResult listed = run_pellarc(with_images(arguments, {disk1, disk2, disk3}));
    ASSERT_EQ(listed.status, 0) << named << listed.err;
    const nlohmann::json listing = nlohmann::json::parse(listed.out);
    EXPECT_EQ(listing["archive"], disk1.string() + ":\\SUB\\GAME.PLC");
    EXPECT_EQ(listing["entries"].size(), 2u);
  }
  // The images come in the order d1, d3, d2. -p writes the entry to stdout, so its text is the
  // whole output.
  const RunResult typed = run_pellarc(with_images({"extract", "-p", "A:", "README.TXT"}, {disk1, disk3, disk2}));
  EXPECT_EQ(typed.status, 0) << typed.err;
  EXPECT_EQ(typed.out, "Hello");
  const RunResult tested = run_pellarc(with_images({"test", "--json"}, {disk1, disk2, disk3}));
  EXPECT_EQ(tested.status, 0) << tested.err;
  EXPECT_EQ(nlohmann::json::parse(tested.out)["volumes"], 3);
}

TEST_F(ToolMadeSet, MissingVolumeOrArchiveIsNamed) {
  // Without disk3, volume 2 is missing. The message gives its expected path and every image
  // searched.
  const RunResult short_set = run_pellarc(with_images({"test", "sub\\game.plc"}, {disk1, disk2}));
  EXPECT_EQ(short_set.status, 1);
  EXPECT_TRUE(contains(short_set.err, "volume 2 of 3 is missing (expected \\SUB\\GAME.002 on " + disk1.string() +
                                          " or " + disk2.string() + ")"))
      << short_set.err;
  // GAME.PLC is only in SUB, so the root name is reported as not a file on the images.
  const RunResult absent = run_pellarc(with_images({"list", "GAME.PLC"}, {disk1, disk2}));
  EXPECT_EQ(absent.status, 1);
  EXPECT_TRUE(contains(absent.err, "pellarc: GAME.PLC: is not a file on " + disk1.string() + " or " + disk2.string()))
      << absent.err;
  // A later volume named as the archive is refused, and the message points to its first volume.
  const RunResult later = run_pellarc(with_images({"list", "SUB\\GAME.002"}, {disk1, disk2, disk3}));
  EXPECT_EQ(later.status, 1);
  EXPECT_TRUE(contains(later.err, "is volume 2 of an archive; its first volume is " + disk1.string() +
                                      ":\\SUB\\GAME.PLC: name that one"))
      << later.err;
  // With only disk2 given, the first volume cannot be found, so the message asks for it without
  // naming it.
  const RunResult alone = run_pellarc(with_images({"list", "SUB\\GAME.003"}, {disk2}));
  EXPECT_EQ(alone.status, 1);
  EXPECT_TRUE(contains(alone.err, "is volume 3 of an archive; name its first volume")) << alone.err;
  // Only the first image is searched when no archive is named.
  const RunResult none = run_pellarc(with_images({"info"}, {disk2, disk1}));
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(contains(none.err, disk2.string() + ": holds no PELLARC archive")) << none.err;
}

TEST_F(ToolMadeSet, TwoArchivesOnTheFirstImageAreNamedNotGuessed) {
  // A second archive is placed behind a 1024-byte program image on disk1, so searching disk1 by
  // content finds two.
  Bytes setup = pellarc::mz_stub(1024);
  const Bytes other = archive_bytes("Other", {{"A.TXT", "a"}});
  setup.insert(setup.end(), other.begin(), other.end());
  test_support::add_image_file(disk1, ImageFile{"Tools/Setup.exe", setup});
  // With two candidates and no name, nothing is guessed: the run fails and makes no output
  // directory.
  const RunResult refused = run_pellarc(with_images({"extract", "-d", (work / "out").string()}, {disk1, disk2, disk3}));
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(contains(refused.err, disk1.string() + ": holds 2 archives (\\SUB\\GAME.PLC, \\TOOLS\\SETUP.EXE); "
                                                     "name the one to read"))
      << refused.err;
  EXPECT_FALSE(fs::exists(work / "out"));
  // Named, the second archive is read from disk1 alone, since it has a single volume.
  const RunResult named = run_pellarc(with_images({"info", "--json", "A:\\TOOLS\\SETUP.EXE"}, {disk1}));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(nlohmann::json::parse(named.out)["product_name"], "Other");
}

// A later volume named beside its first is tested with it, as on the host;
// named without it, it fails the test and names the first volume.
TEST_F(ToolMadeSet, LaterVolumeNamedBesideItsFirstIsTestedWithIt) {
  // Both later volumes are named beside the first, in mixed spellings. Each reports as tested with
  // it.
  const RunResult both =
      run_pellarc(with_images({"test", "a:\\sub\\game.plc", "sub/game.003", "SUB\\GAME.002"}, {disk1, disk2, disk3}));
  EXPECT_EQ(both.status, 0) << both.err;
  const std::string first = disk1.string() + ":\\SUB\\GAME.PLC";
  EXPECT_TRUE(contains(both.out, first + ": OK, 2 entries")) << both.out;
  EXPECT_TRUE(contains(both.out, "sub/game.003: OK, a later volume of " + first + ", tested with it\n")) << both.out;
  EXPECT_TRUE(contains(both.out, "SUB\\GAME.002: OK, a later volume of " + first + ", tested with it\n")) << both.out;

  // The first volume is not named here, so GAME.002 fails and points to it, and the run ends with
  // status 1.
  const RunResult without = run_pellarc(with_images({"test", "README.TXT", "SUB\\GAME.002"}, {disk1, disk2, disk3}));
  EXPECT_EQ(without.status, 1);
  EXPECT_TRUE(contains(without.err, "SUB\\GAME.002: is volume 2 of an archive; its first volume is " + first))
      << without.err;
}

// scan finds archives on the whole set, subdirectories included, behind a
// program image too, and names each by image and DOS path; a file named
// on the set is searched alone.
TEST_F(ToolMadeSet, ScanSearchesTheSetOrTheFilesNamedOnIt) {
  Bytes setup = pellarc::mz_stub(1024);
  const Bytes other = archive_bytes("Other", {{"A.TXT", "a"}});
  setup.insert(setup.end(), other.begin(), other.end());
  // This copy goes two levels deep on disk3, to show that scan walks nested subdirectories.
  test_support::add_image_file(disk3, ImageFile{"Tools/Deep/Setup.exe", setup});
  const fs::path setup_label = disk3.string() + ":\\TOOLS\\DEEP\\SETUP.EXE";

  // --json prints one JSON object per line, one per archive found. Here the order is disk1, then
  // disk3.
  const RunResult whole = run_pellarc(with_images({"scan", "--json"}, {disk1, disk2, disk3}));
  ASSERT_EQ(whole.status, 0) << whole.err;
  std::vector<nlohmann::json> found;
  std::istringstream lines(whole.out);
  for (std::string line; std::getline(lines, line);) found.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(found.size(), 2u) << whole.out;
  EXPECT_EQ(found[0]["file"], disk1.string() + ":\\SUB\\GAME.PLC");
  EXPECT_EQ(found[0]["offset"], 0);
  EXPECT_EQ(found[0]["volume_count"], 3);
  EXPECT_EQ(found[1]["file"], setup_label.string());
  // The archive starts right after the program image: setup.size() - other.size(), which is the
  // 1024 the plain-text check below expects.
  EXPECT_EQ(found[1]["offset"], setup.size() - other.size());
  EXPECT_EQ(found[1]["product_name"], "Other");

  // Naming one file limits the scan to it, so GAME.PLC must not appear.
  const RunResult named = run_pellarc(with_images({"scan", "a:\\tools\\deep\\setup.exe"}, {disk1, disk2, disk3}));
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_TRUE(contains(named.out, setup_label.string() + ": offset 1024: format version 5, \"Other\"")) << named.out;
  EXPECT_EQ(named.out.find("GAME.PLC"), std::string::npos) << named.out;

  // Each named file is reported on its own: one has no archive, the other is not on the images.
  const RunResult without = run_pellarc(with_images({"scan", "README.TXT", "NOWHERE.EXE"}, {disk1, disk2}));
  EXPECT_EQ(without.status, 1);
  EXPECT_TRUE(contains(without.err, disk1.string() + ":\\README.TXT: no archive found")) << without.err;
  EXPECT_TRUE(contains(without.err, "NOWHERE.EXE: is not a file on " + disk1.string() + " or " + disk2.string()))
      << without.err;

  // disk2 holds only a later volume, so a scan of it finds nothing and ends with status 1.
  const RunResult empty_set = run_pellarc(with_images({"scan"}, {disk2}));
  EXPECT_EQ(empty_set.status, 1);
  EXPECT_TRUE(contains(empty_set.err, "no archive found on the images")) << empty_set.err;
  EXPECT_EQ(run_pellarc({"scan"}).status, 2);  // no FILE and no images
}

// Damage of every kind is the verb's error naming the image, never a crash
// or a hang.
TEST_F(ToolMadeSet, DamagedImagesAreErrors) {
  // The first cluster of SUB\GAME.PLC is read from the undamaged image, so the chain damage below
  // can target it.
  const std::vector<std::uint8_t> sound = test_support::read_file(disk1);
  const media_test::Fat12Layout layout(sound);
  media_test::MountedImage mounted(sound);
  ASSERT_TRUE(mounted.mount());
  const std::uint16_t first = mounted.entry("SUB\\GAME.PLC").first_cluster;
  struct Damage {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> apply;
    const char* message;
  };
  // The first two kinds of damage break the image as a whole. The last two break only the
  // archive's FAT chain, by ending it early or by pointing the next cluster back at the first.
  for (const Damage& damage : {
           Damage{"boot sector wiped", [](auto& image) { std::fill_n(image.begin(), 512, 0); },
                  "is not a diskette image that can be read"},
           Damage{"cut to its first sectors", [](auto& image) { image.resize(4096); },
                  "is not a diskette image that can be read"},
           Damage{"archive's chain cut short",
                  [&](auto& image) { layout.set_fat(image, first, 0xFFF); },
                  ":\\SUB\\GAME.PLC: cannot be read: the image is damaged"},
           Damage{"archive's chain loops",
                  [&](auto& image) { layout.set_fat(image, first + 1u, first); },
                  ":\\SUB\\GAME.PLC: cannot be read: the image is damaged"},
       }) {
    // Each damage starts from a fresh copy of the sound image, so kinds never add up.
    std::vector<std::uint8_t> image = sound;
    damage.apply(image);
    test_support::write_file(disk1, image);
    // Both verbs must fail the same way on each damaged image.
    for (const std::vector<std::string>& verb :
         {std::vector<std::string>{"test", "SUB\\GAME.PLC"}, std::vector<std::string>{"list", "SUB\\GAME.PLC"}}) {
      const RunResult failed = run_pellarc(with_images(verb, {disk1, disk2, disk3}));
      EXPECT_EQ(failed.status, 1) << damage.what;
      EXPECT_TRUE(contains(failed.err, damage.message)) << damage.what << ": " << failed.err;
    }
  }
  // An image that does not exist gives status 2, not the 1 of an unreadable archive.
  const RunResult not_image = run_pellarc(with_images({"list"}, {work / "d1.img.missing"}));
  EXPECT_EQ(not_image.status, 2);  // the image must exist
}

// A FIFO named as an archive or an image is refused at once: opening it
// must not wait for a writer that never comes.
TEST(NodesThatAreNotFiles, AreRefusedWithoutWaiting) {
  // The FIFO has no writer, so an open that waits would block until timeout ends it.
  test_support::ScratchDirectory work;
  const fs::path fifo = work / "GAME.PLC";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"list", fifo.string()}, std::vector<std::string>{"list", "--image", fifo.string()}}) {
    // The binary runs under timeout with a 10-second limit, so a blocking open shows as status 124
    // rather than a hung test.
    std::vector<std::string> timed{"10", PELLARC_BINARY};
    timed.insert(timed.end(), arguments.begin(), arguments.end());
    const RunResult refused = run_program("/usr/bin/timeout", timed);
    // Status 1 with "is not a regular file" shows pellarc refused the node without waiting.
    EXPECT_EQ(refused.status, 1) << arguments.back();  // timeout's 124 when it waited
    EXPECT_TRUE(contains(refused.err, "is not a regular file")) << refused.err;
  }
}

}  // namespace
}  // namespace pellarc_test
