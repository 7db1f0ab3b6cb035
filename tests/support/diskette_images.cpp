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

extern char** environ;

namespace test_support {

namespace fs = std::filesystem;

namespace {

constexpr unsigned SECTOR_BYTES = 512;

// mtools reads its settings from MTOOLSRC: code page 437 for short names,
// and no complaint about geometries it does not know.
const fs::path& mtools_settings() {
  static const fs::path path = [] {
    const fs::path settings = fs::temp_directory_path() / ("pinstall-mtoolsrc-" + std::to_string(getpid()));
    std::ofstream(settings) << "MTOOLS_SKIP_CHECK=1\nMTOOLS_NO_VFAT=0\ndefault_codepage=437\n";
    return settings;
  }();
  return path;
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
  return "::/" + (path.starts_with("/") ? path.substr(1) : path);
}

// The directories on the way to `dos_path`, shortest first.
std::vector<std::string> parent_directories(const std::string& dos_path) {
  std::vector<std::string> parents;
  std::string path = dos_path;
  for (char& c : path)
    if (c == '\\') c = '/';
  for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    parents.push_back(path.substr(0, at));
  return parents;
}

bool image_has(const fs::path& image, const std::string& dos_path) {
  std::vector<std::string> arguments{"mdir", "-b", "-i", image.string(), mtools_path(dos_path)};
  // mdir fails for a missing path; that is an answer here, not a fault.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  setenv("MTOOLSRC", mtools_settings().c_str(), 1);
  pid_t pid = 0;
  int status = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string run_image_tool(const std::vector<std::string>& arguments) {
  setenv("MTOOLSRC", mtools_settings().c_str(), 1);
  const fs::path output = fs::temp_directory_path() / ("pinstall-tool-" + std::to_string(getpid()) + ".out");
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = 0;
  int status = -1;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) waitpid(pid, &status, 0);
  const std::string text = read_text(output);
  fs::remove(output);
  if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& argument : arguments) command += argument + " ";
    ADD_FAILURE() << "image tool failed: " << command << "\n" << text;
    throw std::runtime_error("image tool failed: " + command);
  }
  return text;
}

const DisketteGeometry& diskette_geometry(unsigned kilobytes) {
  for (const DisketteGeometry& geometry : DISKETTE_GEOMETRIES)
    if (geometry.kilobytes == kilobytes) return geometry;
  throw std::invalid_argument("no diskette of " + std::to_string(kilobytes) + "K");
}

void make_blank_diskette(const fs::path& image, unsigned kilobytes) {
  const DisketteGeometry& geometry = diskette_geometry(kilobytes);
  fs::remove(image);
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
  for (std::size_t i = line == std::string::npos ? 0 : line + 1; i < at; ++i)
    if (listing[i] >= '0' && listing[i] <= '9') bytes = bytes * 10 + static_cast<std::uint64_t>(listing[i] - '0');
  return bytes;
}

ImageInMemory::ImageInMemory(const fs::path& image) : bytes_(read_file(image)) {}

bool ImageInMemory::read_at(std::uint64_t offset, void* out, std::size_t count) {
  ++reads;
  if (offset > bytes_.size() || count > bytes_.size() - offset) {
    read_outside = true;
    return false;
  }
  std::copy_n(bytes_.data() + offset, count, static_cast<std::uint8_t*>(out));
  return true;
}

std::vector<std::uint8_t> patterned_bytes(std::size_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t value = seed * 2654435761u + 1;
  for (std::uint8_t& byte : bytes) {
    value = value * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(value >> 16);
  }
  return bytes;
}

}  // namespace test_support
