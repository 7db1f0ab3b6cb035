// Faults of the host rather than of the archive: a destination that fills
// up or cannot be written, a volume that disappears or shrinks while the
// installer runs, and paths of the longest length a text holds and beyond.
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <iostream>
#include <string>
#include <vector>

#include "platform/console.h"
#include "robustness_fixture.h"
#include "support/small_product.h"

namespace robustness {
namespace {

// A small file system of its own as drive C: only root can mount one.
class MountedDriveC {
 public:
  MountedDriveC(const fs::path& directory, const char* options) : directory_(directory) {
    mounted_ = geteuid() == 0 && mount("tmpfs", directory.c_str(), "tmpfs", 0, options) == 0;
  }
  ~MountedDriveC() {
    test_support::start_fresh_run();  // closes the files on it first
    if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
  }
  MountedDriveC(const MountedDriveC&) = delete;
  MountedDriveC& operator=(const MountedDriveC&) = delete;
  bool mounted() const { return mounted_; }

 private:
  fs::path directory_;
  bool mounted_;
};

pellarc::Bytes big_archive(std::uint16_t method) {
  pellarc::ArchiveSpec blueprint = test_support::small_product();
  blueprint.entries[1].data = pellarc::Bytes(200000, 'x');
  blueprint.entries[1].method = method;
  pellarc::Bytes archive = pellarc::build_archive(blueprint);
  // The archive understates what it needs, as when the disk fills up while
  // the installation runs: the free-space test passes.
  pellarc::change_product_info(archive, [](pinstall::ProductInfo& product) {
    product.space_needed_small_clusters = 0;
    product.space_needed_large_clusters = 0;
  });
  return archive;
}

using HostFaults = RobustnessFixture;

TEST_F(HostFaults, AFullDestinationEndsWithClass2Position3) {
  MountedDriveC small(drive_c(), "size=64k");
  if (!small.mounted()) GTEST_SKIP() << "a full file system needs a 64 KiB tmpfs, which only root can mount";
  for (const std::uint16_t method : {pinstall::METHOD_STORED, pinstall::METHOD_LZHUF}) {
    SCOPED_TRACE(method);
    empty_drive_c();
    write_archive(big_archive(method));
    EXPECT_TRUE(run({archive_path(), "/AUTO"}).is_error(2, 3));
    // The file that did not fit leaves nothing, under its name or another.
    EXPECT_TRUE(fs::exists(drive_c() / "COMET/README.TXT"));
    EXPECT_FALSE(fs::exists(drive_c() / "COMET/COMET.EXE"));
    for (const auto& item : fs::directory_iterator(drive_c() / "COMET"))
      EXPECT_NE(item.path().filename().string()[0], '.') << item.path();
  }
}

// Nothing can be created: the marker file fails first when the archive
// asks for one, else the first entry.
TEST_F(HostFaults, AReadOnlyDestinationEndsWithClass2) {
  MountedDriveC read_only(drive_c(), "ro,size=64k");
  const bool by_permissions = !read_only.mounted();
  if (by_permissions) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes through permission bits, and a read-only tmpfs cannot be mounted";
    fs::permissions(drive_c(), fs::perms::owner_read | fs::perms::owner_exec);
  }
  for (const auto& [marker_mode, position] : {std::pair{2, 21}, std::pair{0, 1}}) {
    SCOPED_TRACE(marker_mode);
    pellarc::ArchiveSpec blueprint = test_support::small_product();
    blueprint.product.product_code_mode = static_cast<std::uint8_t>(marker_mode);
    write_archive(pellarc::build_archive(blueprint));
    EXPECT_TRUE(run({archive_path(), "/AUTO"}).is_error(2, position));
    EXPECT_TRUE(fs::is_empty(drive_c()));
  }
  if (by_permissions) fs::permissions(drive_c(), fs::perms::owner_all);
}

// Makes a node of some kind that is not a regular file at `path`; false
// when this user cannot make it.
struct NodeKind {
  const char* what;
  bool (*make)(const fs::path& path);
};

bool make_fifo(const fs::path& path) { return mkfifo(path.c_str(), 0666) == 0; }

bool make_socket(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int socket_fd = socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound = socket_fd >= 0 && bind(socket_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (socket_fd >= 0) close(socket_fd);
  return bound;
}

// The node of /dev/null: what is written to it is lost and reported as
// written, as with any device.
bool make_character_device(const fs::path& path) {
  return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

constexpr NodeKind NODE_KINDS[] = {
    {"a FIFO", make_fifo}, {"a socket", make_socket}, {"a character device", make_character_device}};

bool is_host_file(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A node that is not a regular file where a file goes is never written
// through nor waited on: the run ends with the error of a file that cannot
// be created, and the node stays as it was.
TEST_F(HostFaults, NodesThatAreNotFilesAreNeverWrittenThrough) {
  write_archive(pellarc::build_archive(test_support::small_product()));
  const struct {
    const char* name;  // below the destination
    int position;
  } places[] = {{"COMET.EXE", 1}, {"RERUZI.SHL", 21}};
  for (const NodeKind& kind : NODE_KINDS) {
    for (const auto& place : places) {
      SCOPED_TRACE(std::string(kind.what) + " as " + place.name);
      empty_drive_c();
      fs::create_directory(drive_c() / "COMET");
      const fs::path node = drive_c() / "COMET" / place.name;
      if (!kind.make(node)) {
        std::cout << "skipped: " << kind.what << " cannot be made by this user\n";
        continue;
      }
      EXPECT_TRUE(run({archive_path(), "/AUTO"}).is_error(2, place.position));
      EXPECT_TRUE(fs::exists(fs::symlink_status(node)) && !is_host_file(node));
    }
  }
}

// An archive or a later volume that is a node, not a file, cannot be
// opened: the error of a missing archive, or the disk prompt (ESC then
// aborts). Nothing waits for a FIFO's writer.
TEST_F(HostFaults, NodesThatAreNotFilesAreNeverRead) {
  const pellarc::Bytes archive = pellarc::build_archive(test_support::small_product());
  for (const NodeKind& kind : NODE_KINDS) {
    SCOPED_TRACE(kind.what);
    empty_drive_c();
    fs::remove(archive_directory() / "GAME.PLC");
    if (!kind.make(archive_directory() / "GAME.PLC")) {
      std::cout << "skipped: " << kind.what << " cannot be made by this user\n";
      continue;
    }
    EXPECT_TRUE(run({archive_path(), "/AUTO"}).is_error(1, 15));

    fs::remove(archive_directory() / "GAME.PLC");
    pellarc::VolumeCut cut;
    cut.file_lengths = {1500};
    const std::vector<fs::path> files =
        pellarc::write_volumes(archive_directory() / "GAME.PLC", pellarc::cut_volumes(archive, cut));
    ASSERT_EQ(files.size(), 2u);
    fs::remove(files[1]);
    ASSERT_TRUE(kind.make(files[1]));
    EXPECT_EQ(run({archive_path(), "/AUTO"}).text(), "aborted");
    for (const fs::path& file : files) fs::remove(file);
  }
}

// What a test does to the volume files once the run has read the archive's
// header (at the first clear of the screen), and whether the disk prompt
// for disk 2 was seen.
std::function<void()> volume_change;
bool saw_disk_prompt = false;

void at_clear() {
  for (int row = 1; row <= pinstall::SCREEN_ROWS; ++row)
    if (test_support::screen_line(row).find("Insert disk number 2") != std::string::npos) saw_disk_prompt = true;
  if (volume_change) {
    volume_change();
    volume_change = nullptr;
  }
}

TEST_F(HostFaults, VolumesThatDisappearOrShrinkDuringTheRun) {
  archive_changes_during_run = true;
  const pellarc::Bytes archive = pellarc::build_archive(test_support::small_product());
  const std::size_t first_volume = 1500;  // inside COMET.EXE's packed data
  struct Case {
    const char* what;
    std::function<void(const fs::path& first, const fs::path& second)> change;
    const char* expected;
  };
  const std::size_t stored_data = pellarc::first_entry_offset(pinstall::NOTES_FORMAT_VERSION) +
                                  pinstall::ENTRY_RECORDS_SIZE + pinstall::CHUNK_HEADER_SIZE + 10;
  const Case cases[] = {
      {"volume 2 removed", [](const fs::path&, const fs::path& second) { fs::remove(second); }, "aborted"},
      {"volume 2 emptied", [](const fs::path&, const fs::path& second) { fs::resize_file(second, 0); }, "aborted"},
      {"open volume 1 removed", [](const fs::path& first, const fs::path&) { fs::remove(first); }, "completed"},
      {"open volume 1 cut in stored data",
       [stored_data](const fs::path& first, const fs::path&) { fs::resize_file(first, stored_data); },
       "error (1, 22)"},
      {"open volume 1 cut in compressed data",
       [](const fs::path& first, const fs::path&) { fs::resize_file(first, 1000); }, "error (4, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    empty_drive_c();
    pellarc::VolumeCut cut;
    cut.file_lengths = {first_volume};
    const std::vector<fs::path> files =
        pellarc::write_volumes(archive_directory() / "GAME.PLC", pellarc::cut_volumes(archive, cut));
    ASSERT_EQ(files.size(), 2u);
    saw_disk_prompt = false;
    const Outcome outcome = run({archive_path(), "/AUTO"}, "", [&] {
      volume_change = [&] { c.change(files[0], files[1]); };
      pinstall::set_clear_observer(at_clear);
    });
    EXPECT_EQ(outcome.text(), c.expected);
    EXPECT_EQ(saw_disk_prompt, std::string(c.expected) == "aborted");
    pinstall::set_clear_observer(nullptr);
    for (const fs::path& file : files) fs::remove(file);
  }
}

// 127 characters fit the installer's DOS path texts, and the archive's
// host path is bounded by the host alone; a path longer than that is
// refused with the error the operation already has, never cut into
// another path nor written past its buffer.
TEST_F(HostFaults, PathsOfTheLongestLengthAndBeyond) {
  // An archive file whose path is exactly `length` characters long.
  write_archive(pellarc::build_archive(test_support::small_product()));
  const auto archive_named = [&](std::size_t length, const std::string& suffix) {
    const std::string directory = archive_directory().string() + "/";
    const std::string path = directory + std::string(length - directory.size() - suffix.size(), 'G') + suffix;
    write_archive(pellarc::build_archive(test_support::small_product()), fs::path(path).filename().string());
    return path;
  };
  struct Case {
    std::string archive;
    std::string destination;  // after /AUTO; none when empty
    const char* expected;
  };
  const std::string components_of_7 = [] {
    std::string path = "C:";
    while (path.size() < 124) path += "\\ABCDEFG";
    return path.substr(0, 124);
  }();
  const Case cases[] = {
      {archive_named(127, ".PLC"), "", "completed"},
      {archive_named(128, ".PLC"), "", "completed"},
      {std::string(5000, 'G'), "", "error (1, 15)"},
      {std::string(5000, 'G') + ".EXE", "", "error (1, 5)"},
      // The marker file's path is the destination and 11 characters more.
      {archive_path(), "C:\\" + std::string(124, 'A'), "error (2, 21)"},
      {archive_path(), "C:\\" + std::string(125, 'A'), "error (2, 1)"},
      {archive_path(), "C:\\" + std::string(4000, 'A'), "error (2, 1)"},
      // An existing directory of 127 characters whose last component is
      // short: its alternate would need 128.
      {archive_path(), components_of_7 + "\\XY", "error (6, 1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.archive.size()) + " / " + std::to_string(c.destination.size()));
    empty_drive_c();
    fs::path existing = drive_c();
    for (const char* at = c.destination.c_str() + 2; !c.destination.empty() && *at != '\0';) {
      const char* end = at + 1;
      while (*end != '\0' && *end != '\\') ++end;
      existing /= std::string(at + 1, end);
      at = end;
    }
    if (c.expected == std::string("error (6, 1)")) {
      fs::create_directories(existing);
      test_support::write_file(existing / "OTHER.DOC", test_support::bytes_of("x"));
    }
    std::vector<std::string> arguments{c.archive};
    if (!c.destination.empty()) arguments.insert(arguments.end(), {"/AUTO", c.destination});
    const Outcome outcome = run(arguments, c.destination.empty() ? " CY" : "");
    EXPECT_EQ(outcome.text(), c.expected);
  }
}

}  // namespace
}  // namespace robustness
