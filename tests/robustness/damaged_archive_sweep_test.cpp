// A sound archive damaged in every way a byte can be: cut short at every
// offset, each byte of its records flipped, and a sample of its data bytes
// flipped. Every installation must end on one of the installer's own
// screens (completed, or an error of a known class and position), the
// fixture checks that none wrote outside its destination, and where the
// damaged field is one the installer ignores, the very same files must be
// installed.
#include <map>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "robustness_fixture.h"
#include "support/small_product.h"

namespace robustness {
namespace {

using namespace pinstall;

// What a damaged byte may lead to.
enum class Expect {
  same_files,   // ignored by the installer: completes with the same files
  any_end,      // completes or ends with a known error
  checksum,     // ends with error (4, 1)
  bad_magic,    // ends with error (3, 1)
  bad_chunk,    // ends with error (1, 2)
  data,         // checksum error, or the same files when only padding bits changed
};

struct Region {
  std::size_t start, size;
  Expect expect;
  std::string what;   // the field
  std::string entry;  // the entry it belongs to, if any
};

// Offsets within the records.
constexpr std::size_t NAME = 0, CHUNK_OFFSET = 16, HEADER_METHOD = 28;
constexpr std::size_t FILE_TIME = 0, CHECKSUM = 4, SUBDIRECTORY_1 = 6, SUBDIRECTORY_2 = 20;
constexpr std::size_t CHUNK_UNPACKED = 4, CHUNK_METHOD = 8;

// A text field: its text decides what is installed where (`text`), the
// bytes after its NUL are ignored.
void add_text(std::vector<Region>& regions, std::size_t start, std::size_t width, std::size_t text_length,
              Expect text, const std::string& what, const std::string& entry = "") {
  regions.push_back({start, text_length + 1, text, what, entry});
  if (text_length + 1 < width)
    regions.push_back({start + text_length + 1, width - text_length - 1, Expect::same_files, what + " padding", entry});
}

// The archive cut into regions, each with what damage to it may lead to.
std::vector<Region> regions_of(const pellarc::ArchiveSpec& blueprint, const Bytes& archive) {
  std::vector<Region> regions;
  regions.push_back({0, 4, Expect::bad_magic, "magic", ""});
  regions.push_back({4, 4, Expect::any_end, "format version and entry count", ""});
  // ProductInfo: everything but the destination, the space needed and the
  // marker mode only shows on the screen.
  const std::size_t product = ARCHIVE_HEADER_SIZE;
  regions.push_back({product, 122, Expect::same_files, "title texts", ""});
  add_text(regions, product + 122, 16, blueprint.product.install_directory.view().size(), Expect::any_end,
           "install directory");
  regions.push_back({product + 138, 139, Expect::same_files, "texts and total size", ""});
  regions.push_back({product + 277, 8, Expect::any_end, "space needed", ""});
  regions.push_back({product + 285, 35, Expect::same_files, "volume count, flags, publisher", ""});
  regions.push_back({product + 320, 1, Expect::same_files, "product code mode", ""});
  regions.push_back({product + 321, 4, Expect::same_files, "volume size", ""});
  regions.push_back({product + PRODUCT_INFO_SIZE, PRODUCT_NOTES_SIZE, Expect::same_files, "notes", ""});

  std::size_t at = pellarc::first_entry_offset(blueprint.format_version);
  for (const pellarc::EntrySpec& entry : blueprint.entries) {
    const std::string& name = entry.name;
    add_text(regions, at + NAME, 16, entry.name.size(), Expect::any_end, "name", name);
    regions.push_back({at + CHUNK_OFFSET, 4, Expect::same_files, "chunk offset", name});
    regions.push_back({at + 20, 8, Expect::any_end, "sizes", name});
    regions.push_back({at + HEADER_METHOD, 2, Expect::same_files, "method copy", name});
    const std::size_t info = at + ENTRY_HEADER_SIZE;
    regions.push_back({info + FILE_TIME, 4, Expect::same_files, "date and time", name});
    regions.push_back({info + CHECKSUM, 2, entry.data.empty() ? Expect::same_files : Expect::checksum, "checksum", name});
    add_text(regions, info + SUBDIRECTORY_1, 14, entry.subdirectory_1.size(), Expect::any_end, "subdirectory 1", name);
    add_text(regions, info + SUBDIRECTORY_2, 19, entry.subdirectory_2.size(), Expect::any_end, "subdirectory 2", name);
    const std::size_t chunk = at + ENTRY_RECORDS_SIZE;
    regions.push_back({chunk, 4, Expect::bad_chunk, "chunk magic", name});
    regions.push_back({chunk + CHUNK_UNPACKED, 4, Expect::same_files, "chunk size copy", name});
    regions.push_back({chunk + CHUNK_METHOD, 2, Expect::any_end, "chunk method", name});
    const std::size_t packed_size = load_u32(archive.data() + at + 20);
    regions.push_back({chunk + CHUNK_HEADER_SIZE, packed_size - CHUNK_HEADER_SIZE, Expect::data, "data", name});
    at += ENTRY_RECORDS_SIZE + packed_size;
  }
  return regions;
}

class DamagedArchiveSweep : public RobustnessFixture {
 protected:
  void SetUp() override {
    RobustnessFixture::SetUp();
    blueprint = test_support::small_product();
    archive = pellarc::build_archive(blueprint);
    write_archive(archive);
    sound = run({archive_path(), "/AUTO"});
    ASSERT_EQ(sound.kind, Outcome::completed) << sound.screen_text();
    sound_files = installed_files();
    ASSERT_EQ(sound_files.size(), blueprint.entries.size());
  }

  Outcome install(const Bytes& damaged) {
    empty_drive_c();
    write_archive(damaged);
    return run({archive_path(), "/AUTO"});
  }

  // Checks one damaged run against what its region allows.
  void check(const Region& region, const Outcome& outcome, const std::string& change) {
    const std::string context = region.entry + " " + region.what + ", " + change + ": " + outcome.text();
    switch (region.expect) {
      case Expect::same_files:
        EXPECT_EQ(outcome.kind, Outcome::completed) << context;
        EXPECT_EQ(installed_files(), sound_files) << context;
        break;
      case Expect::any_end:
        EXPECT_TRUE(outcome.kind == Outcome::completed || outcome.kind == Outcome::fatal_error) << context;
        break;
      case Expect::checksum:
        EXPECT_TRUE(outcome.is_error(4, 1)) << context;
        break;
      case Expect::bad_magic:
        EXPECT_TRUE(outcome.is_error(3, 1)) << context;
        break;
      case Expect::bad_chunk:
        EXPECT_TRUE(outcome.is_error(1, 2)) << context;
        break;
      case Expect::data:
        if (outcome.kind == Outcome::completed) {
          EXPECT_EQ(installed_files(), sound_files) << context;
        } else {
          EXPECT_TRUE(outcome.is_error(4, 1)) << context;
        }
        break;
    }
    ++tally[region.what + " -> " + outcome.text()];
  }

  void print_tally() const {
    for (const auto& [what, count] : tally) std::printf("  %5d  %s\n", count, what.c_str());
  }

  pellarc::ArchiveSpec blueprint;
  Bytes archive;
  Outcome sound;
  std::map<std::string, std::string> sound_files;
  std::map<std::string, int> tally;
};

// A one-file archive that ends early always reaches past its end: (1, 23),
// at whichever record or data byte the cut falls.
TEST_F(DamagedArchiveSweep, CutShortAtEveryOffset) {
  std::map<std::string, int> ends;
  for (std::size_t length = 0; length < archive.size(); ++length) {
    const Outcome outcome = install(Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(length)));
    EXPECT_TRUE(outcome.is_error(1, 23)) << "cut at " << length << ": " << outcome.text();
    ++ends[outcome.text()];
  }
  for (const auto& [end, count] : ends) std::printf("  %5d cuts: %s\n", count, end.c_str());
}

// Each byte of every record, flipped wholly and in its lowest bit.
TEST_F(DamagedArchiveSweep, EveryRecordByteFlipped) {
  int runs = 0;
  for (const Region& region : regions_of(blueprint, archive)) {
    if (region.expect == Expect::data) continue;
    for (std::size_t at = region.start; at < region.start + region.size; ++at) {
      for (const int flip : {0xFF, 0x01}) {
        Bytes damaged = archive;
        damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ flip);
        check(region, install(damaged), "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
        ++runs;
      }
    }
  }
  std::printf("  %d record flips\n", runs);
  print_tally();
}

// Every third data byte, flipped wholly.
TEST_F(DamagedArchiveSweep, DataBytesFlipped) {
  int runs = 0;
  for (const Region& region : regions_of(blueprint, archive)) {
    if (region.expect != Expect::data) continue;
    for (std::size_t at = region.start; at < region.start + region.size; at += 3) {
      Bytes damaged = archive;
      damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ 0xFF);
      check(region, install(damaged), "byte " + std::to_string(at));
      ++runs;
    }
  }
  std::printf("  %d data flips\n", runs);
  print_tally();
}

}  // namespace
}  // namespace robustness
