// Image making with dosfstools and mtools, run without a shell (the
// arguments go to the tool as they are).
#include "support/diskette_images.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <gtest/gtest.h>

#include "support/test_support.h"

// Handed to posix_spawnp so each tool inherits the MTOOLSRC and PATH values that
// prepare_tool_environment set in this process.
extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

namespace {

constexpr unsigned SECTOR_BYTES = 512;

// mtools reads its settings from MTOOLSRC: code page 437 for short names,
// and no complaint about geometries it does not know. The file goes when
// the test process ends.
class MtoolsSettings {
 public:
  // The process id in the name keeps test processes that run side by side from sharing or deleting
  // each other's settings file.
  MtoolsSettings() : path_(fs::temp_directory_path() / ("pinstall-mtoolsrc-" + std::to_string(getpid()))) {
    std::ofstream(path_) << "MTOOLS_SKIP_CHECK=1\ndefault_codepage=437\n";
  }
  ~MtoolsSettings() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

const fs::path& mtools_settings() {
  // A function-local static: the file is written on the first call and removed by the destructor
  // at process exit.
  static const MtoolsSettings settings;
  return settings.path();
}

// mkfs.fat lives in /usr/sbin, which a user's PATH may lack.
void prepare_tool_environment() {
  setenv("MTOOLSRC", mtools_settings().c_str(), 1);
  const char* path = std::getenv("PATH");
  const std::string search = path != nullptr ? path : "/usr/bin:/bin";
  // Runs before every spawn; the check for /usr/sbin keeps repeated calls from appending the same
  // directories again.
  if (search.find("/usr/sbin") == std::string::npos) setenv("PATH", (search + ":/usr/sbin:/sbin").c_str(), 1);
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string mtools_path(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  // "\\GAME\\A.DAT" becomes "::/GAME/A.DAT" and "GAME" becomes "::/GAME"; only one leading slash
  // is dropped.
  return "::/" + (path.starts_with("/") ? path.substr(1) : path);
}

// The directories on the way to `dos_path`, shortest first.
std::vector<std::string> parent_directories(const std::string& dos_path) {
  std::vector<std::string> parents;
  std::string path = dos_path;
  for (char& c : path)
    if (c == '\\') c = '/';
  // The search starts at index 1 so a leading slash yields no empty parent: "\\A\\B\\C.DAT" gives
  // "/A" and then "/A/B".
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    parents.push_back(path.substr(0, at));
  return parents;
}

// Runs a tool with its standard output and error in `output`; whether it
// ran and exited 0.
bool spawn_tool(const std::vector<std::string>& arguments, const fs::path& output) {
  prepare_tool_environment();
  // The argument vector needs non-const char pointers, so it points into private copies that
  // outlive the spawn.
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The open must come before the duplication so that standard error shares the freshly truncated
  // file with standard output.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int status = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // When the spawn fails status stays -1, which WIFEXITED rejects, so the result is false.
  if (spawned == 0) waitpid(pid, &status, 0);
  return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// mdir fails for a missing path; that is an answer here, not a fault.
bool image_has(const fs::path& image, const std::string& dos_path) {
  return spawn_tool({"mdir", "-b", "-i", image.string(), mtools_path(dos_path)}, "/dev/null");
}

}  // namespace

std::string run_image_tool(const std::vector<std::string>& arguments) {
  // One output file per process; it is read and removed before any failure is reported, so a
  // failing tool leaves no file behind.
  const fs::path output = fs::temp_directory_path() / ("pinstall-tool-" + std::to_string(getpid()) + ".out");
  const bool succeeded = spawn_tool(arguments, output);
  const std::string text = read_text(output);
  fs::remove(output);
  if (!succeeded) {
    std::string command;
    for (const std::string& argument : arguments) command += argument + " ";
    ADD_FAILURE() << "image tool failed: " << command << "\n" << text;
    // ADD_FAILURE records the tool's output in the test, and the exception stops the caller from
    // going on with a half-made image.
    throw std::runtime_error("image tool failed: " + command);
  }
  return text;
}

const DisketteGeometry& diskette_geometry(unsigned kilobytes) {
  for (const DisketteGeometry& geometry : DISKETTE_GEOMETRIES)
    if (geometry.kilobytes == kilobytes) return geometry;
  // Sizes absent from DISKETTE_GEOMETRIES throw instead of falling back to some other geometry.
  throw std::invalid_argument("no diskette of " + std::to_string(kilobytes) + "K");
}

void make_blank_diskette(const fs::path& image, unsigned kilobytes) {
  const DisketteGeometry& geometry = diskette_geometry(kilobytes);
  // With -C mkfs.fat makes the image file itself, so any earlier image is removed first.
  fs::remove(image);
  // FAT12 with two FATs, one reserved sector and a fixed volume id, so the same geometry always
  // gives the same image; the last argument is the size in 1 KiB blocks.
  run_image_tool({"mkfs.fat", "-C", "-F", "12", "-f", "2", "-R", "1", "-S", std::to_string(SECTOR_BYTES), "-s",
                  std::to_string(geometry.sectors_per_cluster), "-r", std::to_string(geometry.root_entries), "-M",
                  std::to_string(geometry.media_byte), "-g",
                  std::to_string(geometry.heads) + "/" + std::to_string(geometry.sectors_per_track), "-i",
                  "12345678", image.string(), std::to_string(geometry.kilobytes)});
}

void make_fat16_image(const fs::path& image, unsigned megabytes) {
  fs::remove(image);
  run_image_tool({"mkfs.fat", "-C", "-F", "16", "-i", "12345678", image.string(), std::to_string(megabytes * 1024)});
}

fs::path make_partitioned_image(const fs::path& image, unsigned megabytes) {
  constexpr std::uint32_t first_sector = 63;
  // 2048 sectors of 512 bytes per megabyte.
  const std::uint32_t sectors = megabytes * 2048;
  std::vector<std::uint8_t> bytes(std::size_t{sectors} * SECTOR_BYTES, 0);
  const auto put_u32 = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
  };
  constexpr std::size_t entry = 0x1BE;
  bytes[entry] = 0x80;     // active
  bytes[entry + 4] = 0x06;  // FAT16
  put_u32(entry + 8, first_sector);
  // The partition runs from sector 63 to the end of the image; for 4 MB that is 8192 - 63 = 8129
  // sectors.
  put_u32(entry + 12, sectors - first_sector);
  bytes[0x1FE] = 0x55;
  bytes[0x1FF] = 0xAA;
  write_file(image, bytes);
  // The offset is in sectors, and the block count in 1 KiB blocks rounds down, so 8129 sectors
  // give 4064 blocks and the odd last sector stays unused.
  run_image_tool({"mkfs.fat", "-F", "16", "--offset", std::to_string(first_sector), "-i", "12345678", image.string(),
                  std::to_string((sectors - first_sector) / 2)});
  // mtools reads "@@" followed by a byte offset as the start of the file system inside the image:
  // 63 * 512 = 32256.
  return image.string() + "@@" + std::to_string(first_sector * SECTOR_BYTES);
}

void make_image_directory(const fs::path& image, const std::string& dos_path) {
  for (const std::string& parent : parent_directories(dos_path))
    if (!image_has(image, parent)) run_image_tool({"mmd", "-i", image.string(), mtools_path(parent)});
  run_image_tool({"mmd", "-i", image.string(), mtools_path(dos_path)});
}

void add_image_file(const fs::path& image, const ImageFile& file) {
  for (const std::string& parent : parent_directories(file.dos_path))
    if (!image_has(image, parent)) run_image_tool({"mmd", "-i", image.string(), mtools_path(parent)});
  const fs::path source = fs::temp_directory_path() / ("pinstall-image-file-" + std::to_string(getpid()));
  write_file(source, file.bytes);
  // With -o mcopy overwrites an existing file instead of asking, so re-adding a name replaces it.
  run_image_tool({"mcopy", "-o", "-i", image.string(), source.string(), mtools_path(file.dos_path)});
  fs::remove(source);
}

void delete_image_file(const fs::path& image, const std::string& dos_path) {
  run_image_tool({"mdel", "-i", image.string(), mtools_path(dos_path)});
}

void make_diskette_image(const fs::path& image, unsigned kilobytes, const std::vector<ImageFile>& files) {
  make_blank_diskette(image, kilobytes);
  for (const ImageFile& file : files) add_image_file(image, file);
}

std::uint64_t mtools_free_bytes(const fs::path& image) {
  const std::string listing = run_image_tool({"mdir", "-i", image.string(), "::/"});
  // The last line: "                  1 457 664 bytes free" (thousands separated by blanks).
  const std::size_t at = listing.rfind("bytes free");
  if (at == std::string::npos) throw std::runtime_error("mdir gave no free space:\n" + listing);
  const std::size_t line = listing.rfind('\n', at);
  std::uint64_t bytes = 0;
  // Only digits count between the line's start and "bytes free", so "  1 457 664 bytes free" gives
  // 1457664.
  for (std::size_t i = line == std::string::npos ? 0 : line + 1; i < at; ++i)
    if (listing[i] >= '0' && listing[i] <= '9') bytes = bytes * 10 + static_cast<std::uint64_t>(listing[i] - '0');
  return bytes;
}

ImageInMemory::ImageInMemory(const fs::path& image) : bytes_(read_file(image)) {}

bool ImageInMemory::read_at(std::uint64_t offset, void* out, std::size_t count) {
  // Every call is counted, including those that fail.
  ++reads;
  // Testing offset first keeps size - offset from wrapping; with 1024 bytes, offset 1000 and count
  // 100 fails because 100 > 24, and read_outside stays set for the rest of the object's life.
  if (offset > bytes_.size() || count > bytes_.size() - offset) {
    read_outside = true;
    return false;
  }
  std::copy_n(bytes_.data() + offset, count, static_cast<std::uint8_t*>(out));
  return true;
}

std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // The seed is scrambled into a start value, then each byte takes bits 16 to 23 of a 32-bit
  // linear congruential step: seed 0 starts at 1, the first step gives 1103527590, and its bits 16
  // to 23 are 198.
  std::uint32_t value = seed * 2654435761u + 1;
  for (std::uint8_t& byte : bytes) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(value >> 16);
  }
  return bytes;
}

}  // namespace test_support
