// `pellarc test` and `extract` stream entries: however large the archive,
// the heap they use stays small. The verbs run in this process, whose
// heap heap_counter.cpp counts.
#include <gtest/gtest.h>

#include <functional>

#include "heap_counter.h"
#include "pellarc/archive_writer.h"
#include "pellarc/verbs.h"
#include "pellarc_runner.h"
#include "support/test_support.h"

namespace pellarc_test {
namespace {

namespace fs = std::filesystem;

// A fixed amount, far below the archive's 4.5 MB: the decoder's state (its
// dictionary and one 256 KiB output block) is most of it.
constexpr std::size_t HEAP_BOUND = 512 * 1024;

TEST(MemoryBound, TestAndExtractKeepTheHeapSmallForAnArchiveOfMegabytes) {
  test_support::ScratchDirectory work;
  const fs::path archive = work / "BIG.PLC";
  {
    pellarc::ArchiveSpec blueprint;
    for (unsigned i = 0; i < 3; ++i) {
      pellarc::EntrySpec entry;
      entry.name = "PART" + std::to_string(i) + ".BIN";
      const std::string data = i == 1 ? pattern_text(1'500'000, i) : random_text(1'500'000, i);
      entry.data.assign(data.begin(), data.end());
      entry.method = i == 1 ? pinstall::METHOD_LZHUF : pinstall::METHOD_STORED;
      blueprint.entries.push_back(std::move(entry));
    }
    pellarc::write_volumes(archive, pellarc::cut_volumes(pellarc::build_archive(blueprint),
                                                         pellarc::VolumeCut{{}, 1'457'664, {}, {}, {}}));
  }

  pellarc::TestOptions test;
  test.archives = {archive.string()};
  pellarc::ExtractOptions extract;
  extract.archive = archive.string();
  extract.directory = (work / "out").string();
  for (const auto& run_verb : {std::function<int()>([&] { return pellarc::run_test(test); }),
                               std::function<int()>([&] { return pellarc::run_extract(extract); })}) {
    reset_heap_peak();
    const std::size_t before = heap_in_use();
    EXPECT_EQ(run_verb(), 0);
    EXPECT_LT(heap_peak() - before, HEAP_BOUND);
  }
  EXPECT_EQ(fs::file_size(work / "out" / "PART1.BIN"), 1'500'000u);
}

// Testing a collection opens one archive at a time: the heap's peak for
// forty archives is that for one.
TEST(MemoryBound, TestOfManyArchivesKeepsTheHeapFlat) {
  test_support::ScratchDirectory work;
  pellarc::ArchiveSpec blueprint;
  pellarc::EntrySpec entry;
  entry.name = "DATA.TXT";
  const std::string data = pattern_text(400'000, 7);
  entry.data.assign(data.begin(), data.end());
  entry.method = pinstall::METHOD_LZHUF;
  blueprint.entries.assign(3, entry);
  const pellarc::Bytes archive = pellarc::build_archive(blueprint);
  pellarc::TestOptions one;
  pellarc::TestOptions forty;
  for (int i = 0; i < 40; ++i) {
    const fs::path path = work / ("GAME" + std::to_string(i) + ".PLC");
    pellarc::write_bytes(path, archive);
    forty.archives.push_back(path.string());
  }
  one.archives = {forty.archives.front()};
  std::size_t peaks[2] = {};
  for (const pellarc::TestOptions* options : {&one, &forty}) {
    reset_heap_peak();
    const std::size_t before = heap_in_use();
    EXPECT_EQ(pellarc::run_test(*options), 0);
    peaks[options == &forty] = heap_peak() - before;
  }
  EXPECT_LT(peaks[1], HEAP_BOUND);
  EXPECT_LT(peaks[1], peaks[0] + 16 * 1024) << "one archive: " << peaks[0] << ", forty: " << peaks[1];
}

}  // namespace
}  // namespace pellarc_test
