// The disk and file services on drives that hold diskette images, made by
// mkfs.fat and mcopy: files read from the inserted image (streams, the
// read-ahead, handles), the directory search, free space from the FAT,
// writes refused as on a write-protected diskette, and the changer.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "disk_files_fixture.h"
#include "platform/disk_files.h"
#include "platform/drive_map.h"
#include "support/diskette_images.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace pinstall;
using test_support::ImageFile;
using test_support::patterned_bytes;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Helpers over the ScratchDriveC fixture: every image name is a file in its scratch directory, and
// each helper goes through the same DOS-side calls the installer uses rather than reading the
// image on the host.
class ImageDriveTest : public ScratchDriveC {
 protected:
  fs::path image(const std::string& name) const { return scratch / name; }

  // Maps `letter` to the images, in order.
  void map_images(char letter, const std::vector<std::string>& names) {
    // The host paths are built in the order given, and that order is the order of the changer set.
    // A failed ASSERT_TRUE here returns only from this helper, so the test goes on with the drive
    // unmapped.
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(image(name).string());
    ASSERT_TRUE(map_image_drive(letter, paths));
  }

  // Reads in blocks of `block` bytes until read_stream returns 0, and keeps only the `got` bytes
  // of each block because the last one is usually short. For example, 100000 bytes in blocks of
  // 16384 give six full blocks (98304 bytes) and then 1696.
  static Bytes read_all(Stream* stream, std::size_t block) {
    Bytes bytes;
    Bytes buffer(block);
    for (std::size_t got; (got = read_stream(buffer.data(), block, stream)) > 0;)
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    return bytes;
  }

  // The same whole-file read, but through the spans that read_stream_in_place lends, copied out at
  // once. An empty span is the only end of the loop.
  static Bytes read_all_in_place(Stream* stream, std::size_t block) {
    Bytes bytes;
    for (std::span<const std::uint8_t> got; !(got = read_stream_in_place(stream, block)).empty();)
      bytes.insert(bytes.end(), got.begin(), got.end());
    return bytes;
  }

  // Returns -1 when the path cannot be opened, so an absent file is told apart from an empty one.
  // The handle is closed before returning so that probes leave nothing open.
  static std::int32_t length_of(const char* path) {
    const int handle = open_handle_read(path);
    if (handle < 0) return -1;
    const std::int32_t length = handle_length(handle);
    close_handle(handle);
    return length;
  }

  // Collects names in the order find_first and find_next give them, while they return 0. A nonzero
  // result from find_first on a missing directory or an unmatched pattern leaves the list empty.
  static std::vector<std::string> listing(const char* pattern) {
    std::vector<std::string> names;
    FindResult found{};
    for (int more = find_first(pattern, found); more == 0; more = find_next(found)) names.emplace_back(found.name);
    return names;
  }
};

// A 2.88M diskette whose FRAGMENT.DAT lies in three pieces (written into
// the gaps two deleted files left) and whose other files sit in
// subdirectories.
class FilledImageTest : public ImageDriveTest {
 protected:
  // The order of steps builds the fragmentation. GAP1 and GAP2 are written between two kept files
  // and then deleted, so the 100000 bytes of FRAGMENT.DAT must fill the 30000 and then 40000 byte
  // holes (70000 bytes together) before the rest goes after KEEP2.
  void SetUp() override {
    ImageDriveTest::SetUp();
    test_support::make_diskette_image(image("DISK.IMG"), 2880,
                                      {{"GAP1.DAT", patterned_bytes(30000, 1)},
                                       {"KEEP1.DAT", patterned_bytes(5000, 2)},
                                       {"GAP2.DAT", patterned_bytes(40000, 3)},
                                       {"KEEP2.DAT", patterned_bytes(5000, 4)},
                                       {"Sub/Deep/Notes.Txt", notes}});
    test_support::delete_image_file(image("DISK.IMG"), "GAP1.DAT");
    test_support::delete_image_file(image("DISK.IMG"), "GAP2.DAT");
    test_support::add_image_file(image("DISK.IMG"), {"FRAGMENT.DAT", fragment});
    // BIG.DAT is added last. At 1400000 bytes it still fits on the 2880K image next to the other
    // files.
    test_support::add_image_file(image("DISK.IMG"), {"BIG.DAT", big});
    map_images('A', {"DISK.IMG"});
  }

  const Bytes notes = test_support::bytes_of("Line one\r\nLine two\r\n");
  const Bytes fragment = patterned_bytes(100000, 5);
  const Bytes big = patterned_bytes(1400000, 6);  // more than one read-ahead
};

// Three spellings of a path: a backslash after the drive, no separator at all, and forward slashes
// with mixed case. Each file is read with "rb" in copied blocks and with "r" in lent spans, and
// both must reach the end flag.
TEST_F(FilledImageTest, FilesReadWholeByEveryWayOfReading) {
  struct Case {
    const char* path;
    const Bytes* expected;
  };
  for (const Case& c : {Case{"A:\\FRAGMENT.DAT", &fragment}, Case{"a:big.dat", &big},
                        Case{"A:/sub/DEEP/notes.txt", &notes}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(length_of(c.path), static_cast<std::int32_t>(c.expected->size()));

    Stream* blocks = open_stream(c.path, "rb");
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(read_all(blocks, 16384), *c.expected);
    EXPECT_TRUE(stream_at_end(blocks));
    close_stream(blocks);

    Stream* in_place = open_stream(c.path, "r");
    ASSERT_NE(in_place, nullptr);
    EXPECT_EQ(read_all_in_place(in_place, 16384), *c.expected);
    EXPECT_TRUE(stream_at_end(in_place));
    close_stream(in_place);
  }
}

// At each offset 7 bytes are lent in place and 5 are copied, 12 bytes in all, so the two kinds of
// read must share one position. At 99990 only 10 bytes remain: end = min(100002, 100000) = 100000,
// so the copy gets 3 bytes and tell_stream must say 100000.
TEST_F(FilledImageTest, SeeksAndMixedReadsKeepOnePosition) {
  Stream* stream = open_stream("A:\\FRAGMENT.DAT", "rb");
  ASSERT_NE(stream, nullptr);
  // Across the joins of the fragments, backwards as well as forwards.
  for (const std::uint32_t at : {70000u, 29990u, 0u, 35000u, 99990u}) {
    ASSERT_EQ(seek_stream(stream, static_cast<std::int32_t>(at), SeekOrigin::start), 0);
    const std::span<const std::uint8_t> lent = read_stream_in_place(stream, 7);
    Bytes read(5);
    // The buffer is shrunk to the count actually read, which is what makes the short read at the
    // file's end comparable.
    read.resize(read_stream(read.data(), read.size(), stream));
    const std::size_t end = std::min<std::size_t>(at + 12, fragment.size());
    Bytes together(lent.begin(), lent.end());
    together.insert(together.end(), read.begin(), read.end());
    EXPECT_EQ(together, Bytes(fragment.begin() + at, fragment.begin() + static_cast<std::ptrdiff_t>(end))) << at;
    EXPECT_EQ(tell_stream(stream), end) << at;
  }
  close_stream(stream);
}

// A path naming a directory must fail to open both as a stream and as a handle, not only a missing
// file.
TEST_F(FilledImageTest, PathsStayOnTheImageAndFollowTheCurrentDirectory) {
  EXPECT_EQ(open_stream("A:\\NOPE.DAT", "rb"), nullptr);
  EXPECT_EQ(open_stream("A:\\SUB", "rb"), nullptr) << "a directory is no file";
  EXPECT_EQ(open_handle_read("A:\\SUB\\DEEP"), -1);
  EXPECT_EQ(length_of("A:\\..\\..\\KEEP1.DAT"), 5000) << "\"..\" at the root stays there";

  EXPECT_EQ(change_directory("A:\\SUB\\NOWHERE"), -1);
  EXPECT_EQ(change_directory("A:\\KEEP1.DAT"), -1);
  // The lower-case "sub" finds SUB. From here on, paths without a backslash after "A:" are taken
  // from \SUB, while "A:\" paths still start at the root.
  ASSERT_EQ(change_directory("A:\\sub"), 0);
  EXPECT_EQ(length_of("A:DEEP\\NOTES.TXT"), static_cast<std::int32_t>(notes.size()));
  EXPECT_EQ(length_of("A:..\\KEEP2.DAT"), 5000);
  EXPECT_EQ(length_of("A:\\KEEP2.DAT"), 5000);
  // A relative change of directory, so the current directory of A becomes \SUB\DEEP.
  ASSERT_EQ(change_directory("A:DEEP"), 0);
  EXPECT_EQ(length_of("A:NOTES.TXT"), static_cast<std::int32_t>(notes.size()));

  // Selecting the drive leaves the process's own directory alone.
  const fs::path before = fs::current_path();
  EXPECT_EQ(select_drive(1), 0);
  EXPECT_EQ(current_drive(), 1);
  EXPECT_EQ(fs::current_path(), before);
}

// The image bytes are kept first so that the final comparison shows that no refused call,
// including the ones on an open read stream and handle, changed the image.
TEST_F(FilledImageTest, EveryWriteFailsAsOnAWriteProtectedDiskette) {
  const Bytes before = test_support::read_file(image("DISK.IMG"));
  EXPECT_EQ(open_stream("A:\\NEW.TXT", "wb"), nullptr);
  EXPECT_EQ(open_stream("A:\\KEEP1.DAT", "w"), nullptr);
  EXPECT_EQ(open_staged_stream("A:\\KEEP1.DAT"), nullptr);
  EXPECT_EQ(open_staged_stream("A:\\SUB\\NEW.TXT"), nullptr);
  EXPECT_EQ(make_directory("A:\\NEWDIR"), -1);
  EXPECT_EQ(make_directory("A:\\SUB\\DEEP\\MORE"), -1);

  Stream* reading = open_stream("A:\\KEEP1.DAT", "rb");
  ASSERT_NE(reading, nullptr);
  // Writing through a stream opened for reading gives 0 bytes written rather than an error code,
  // and such a stream gives no host handle (-1).
  EXPECT_EQ(write_stream("x", 1, reading), 0u);
  EXPECT_EQ(stream_handle(reading), -1);
  close_stream(reading);
  const int handle = open_handle_read("A:\\KEEP1.DAT");
  ASSERT_GE(handle, 0);
  // Setting any file time through a handle on the image is refused as well.
  EXPECT_EQ(set_file_time(handle, 0x6000, 0x1A21), -1);
  close_handle(handle);

  EXPECT_EQ(test_support::read_file(image("DISK.IMG")), before);
}

// The files of a directory in the order its entries stand, which is the
// order they were written, never sorted; directories, hidden and system
// files are not listed.
TEST_F(ImageDriveTest, SearchListsTheDirectoryInItsOwnOrder) {
  // Entries are written in this order and ZETA comes before ALPHA, so a listing that sorted names
  // would fail the expectations below.
  test_support::make_diskette_image(image("DISK.IMG"), 1440,
                                    {{"ZETA.TXT", {1}},
                                     {"ALPHA.TXT", {2}},
                                     {"HIDDEN.TXT", {3}},
                                     {"MIDDLE.DAT", {4}},
                                     {"DIR/INNER.TXT", {5}},
                                     {"DIR/FIRST.TXT", {6}},
                                     {"SYSTEM.SYS", {7}},
                                     {"LAST", {8}}});
  // mtools sets the hidden and the system attribute on two files after the image is made, and the
  // search must then skip both.
  test_support::run_image_tool({"mattrib", "-i", image("DISK.IMG").string(), "+h", "::/HIDDEN.TXT"});
  test_support::run_image_tool({"mattrib", "-i", image("DISK.IMG").string(), "+s", "::/SYSTEM.SYS"});
  map_images('B', {"DISK.IMG"});

  // DIR is a directory and does not appear. HIDDEN.TXT and SYSTEM.SYS are absent because of their
  // attributes.
  EXPECT_EQ(listing("B:*.*"), (std::vector<std::string>{"ZETA.TXT", "ALPHA.TXT", "MIDDLE.DAT", "LAST"}));
  EXPECT_EQ(listing("b:\\*.txt"), (std::vector<std::string>{"ZETA.TXT", "ALPHA.TXT"}));
  EXPECT_EQ(listing("B:\\DIR\\*.*"), (std::vector<std::string>{"INNER.TXT", "FIRST.TXT"}));
  // A search in a directory that does not exist gives an empty listing through find_first's
  // nonzero result, with nothing thrown.
  EXPECT_EQ(listing("B:\\NODIR\\*.*"), std::vector<std::string>{});
  EXPECT_EQ(listing("B:\\Z?TA.*"), std::vector<std::string>{"ZETA.TXT"});
}

// For each diskette size the free bytes, from clusters times sectors per cluster times 512, must
// equal what mtools counts for the same image.
TEST_F(ImageDriveTest, FreeSpaceIsTheImagesOwnAsDosReportsIt) {
  for (const unsigned kilobytes : {360u, 1440u, 2880u}) {
    SCOPED_TRACE(kilobytes);
    const test_support::DisketteGeometry& geometry = test_support::diskette_geometry(kilobytes);
    test_support::make_diskette_image(image("DISK.IMG"), kilobytes, {{"SOME.DAT", patterned_bytes(50000, 9)}});
    map_images('A', {"DISK.IMG"});
    const DiskFree free = disk_free(1);
    EXPECT_EQ(free.bytes_per_sector, 512);
    EXPECT_EQ(free.sectors_per_cluster, geometry.sectors_per_cluster);
    EXPECT_EQ(std::uint64_t{free.available_clusters} * free.sectors_per_cluster * free.bytes_per_sector,
              test_support::mtools_free_bytes(image("DISK.IMG")));
    // SOME.DAT takes up clusters, so fewer clusters are free than exist.
    EXPECT_GT(free.total_clusters, free.available_clusters);
  }
  // A diskette that cannot be read is measured as a drive that cannot be.
  test_support::write_file(image("BROKEN.IMG"), Bytes(4096, 0));
  map_images('A', {"BROKEN.IMG"});
  EXPECT_EQ(disk_free(1).sectors_per_cluster, 65535);
  EXPECT_EQ(open_stream("A:\\SOME.DAT", "rb"), nullptr);
}

// Three diskettes of a product, each holding one volume.
class ChangerTest : public ImageDriveTest {
 protected:
  // The three images are each one volume of the set. The third is 720K, so its cluster size
  // differs from the 360K ones.
  void SetUp() override {
    ImageDriveTest::SetUp();
    test_support::make_diskette_image(image("D1.IMG"), 360, {{"GAME.PLC", patterned_bytes(1000, 1)}});
    test_support::make_diskette_image(image("D2.IMG"), 360, {{"GAME.002", patterned_bytes(2000, 2)}});
    test_support::make_diskette_image(image("D3.IMG"), 720, {{"GAME.003", patterned_bytes(3000, 3)}});
  }
};

// At first only D1, the first image mapped, is inserted, so GAME.003 on D3 is not found.
TEST_F(ChangerTest, TheImageHoldingAFileIsInsertedAndOnlyTheInsertedOneIsSeen) {
  map_images('A', {"D1.IMG", "D2.IMG", "D3.IMG"});
  EXPECT_EQ(length_of("A:\\GAME.PLC"), 1000);
  EXPECT_EQ(length_of("A:\\GAME.003"), -1) << "only the inserted diskette is read";

  // The stream stays open across the change of diskette, to show what happens to a stream whose
  // image was taken out.
  Stream* first = open_stream("A:\\GAME.PLC", "rb");
  ASSERT_NE(first, nullptr);
  // The name is matched ignoring case, and the image that holds it, D3, is inserted.
  insert_disk_holding("A:\\game.003");
  EXPECT_EQ(length_of("A:\\GAME.003"), 3000);
  EXPECT_EQ(length_of("A:\\GAME.PLC"), -1);
  Bytes buffer(100);
  // The stream returns 0 bytes but does not report its end, so callers can tell a removed diskette
  // from a file read to its end.
  EXPECT_EQ(read_stream(buffer.data(), buffer.size(), first), 0u) << "its diskette was taken out";
  EXPECT_FALSE(stream_at_end(first));
  close_stream(first);
  EXPECT_EQ(disk_free(1).sectors_per_cluster, 2) << "a 720K diskette's clusters";

  // Asked for a file no image holds, the changer leaves the inserted one.
  insert_disk_holding("A:\\GAME.004");
  EXPECT_EQ(length_of("A:\\GAME.003"), 3000);
  // The current directory counts, as for every path.
  insert_disk_holding("A:GAME.002");
  EXPECT_EQ(length_of("A:GAME.002"), 2000);
}

// insert_next_disk advances through the set whatever file its path names. GAME.003 is on neither
// image, yet D1 is followed by D2 and then by D1 again.
TEST_F(ChangerTest, EachKeyInsertsTheNextImageReadAfresh) {
  map_images('A', {"D1.IMG", "D2.IMG"});
  insert_next_disk("A:\\GAME.003");
  EXPECT_EQ(length_of("A:\\GAME.002"), 2000);
  insert_next_disk("A:\\GAME.003");
  EXPECT_EQ(length_of("A:\\GAME.PLC"), 1000) << "after the last, the first";

  // A diskette changed on the host while it was out of the drive.
  test_support::add_image_file(image("D2.IMG"), {"GAME.003", patterned_bytes(4000, 4)});
  // D2 was changed while D1 was inserted. Inserting D2 again reads it afresh, so the added 4000
  // byte GAME.003 is seen.
  insert_next_disk("A:\\GAME.003");
  EXPECT_EQ(length_of("A:\\GAME.003"), 4000);

  // On directory drives and host paths the disk changes do nothing.
  test_support::write_file(scratch / "GAME.PLC", {1, 2, 3});
  insert_disk_holding("C:\\GAME.PLC");
  insert_next_disk("C:\\GAME.PLC");
  insert_disk_holding("GAME.PLC");
  EXPECT_EQ(length_of("C:\\GAME.PLC"), 3);
  EXPECT_EQ(length_of("A:\\GAME.003"), 4000);
}

// A single bad path fails the whole mapping and leaves A unmapped. The same happens for a
// directory passed as an image and for a letter that is no drive letter.
TEST_F(ChangerTest, MappingImagesChecksEveryPathAndReplacesTheDrive) {
  EXPECT_FALSE(map_image_drive('A', {image("D1.IMG").string(), image("MISSING.IMG").string()}));
  EXPECT_FALSE(map_image_drive('A', {scratch.path().string()})) << "a directory is no image";
  EXPECT_FALSE(map_image_drive('1', {image("D1.IMG").string()}));
  EXPECT_FALSE(drive_exists('A'));

  map_images('D', {"D1.IMG"});
  EXPECT_TRUE(is_image_drive('D'));
  // An image drive has no host directory, and resolve_path gives no host path for a file on it.
  EXPECT_EQ(drive_host_directory('D'), nullptr);
  char host_path[HOST_PATH_SIZE];
  EXPECT_FALSE(resolve_path("D:\\GAME.PLC", host_path, sizeof host_path)) << "no host path leads into an image";

  // Mapping a directory to D replaces the image drive. GAME.PLC exists only inside D1.IMG, so it
  // is no longer found.
  ASSERT_TRUE(map_drive('D', scratch.path().c_str()));
  EXPECT_FALSE(is_image_drive('D'));
  EXPECT_EQ(length_of("D:\\GAME.PLC"), -1);
  map_images('D', {"D1.IMG"});
  unmap_drive('D');
  EXPECT_FALSE(drive_exists('D'));
  // Drive number 4 is D, and an unmapped drive gives the same 65535 as the unreadable image did.
  EXPECT_EQ(disk_free(4).sectors_per_cluster, 65535);
}

}  // namespace
