// Writing a set of diskette images, one volume each, none half-written.
#include "pellarc/diskette_set.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "pellarc/diagnostics.h"
#include "pellarc/dos_names.h"
#include "pellarc/dos_stamp.h"
#include "pellarc/tool_error.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

// Highest image number looked at when warning about images left from an earlier set.
constexpr int LAST_VOLUME = 255;  // volume_count is one byte
constexpr const char* PARTIAL_SUFFIX = ".part";

// A serial number made as DOS's FORMAT makes one, from the date and time,
// and different on each diskette of the set.
std::uint32_t volume_serial(std::time_t now, int number) {
  const auto seconds = static_cast<std::uint32_t>(now);
  // The low 32 bits of the time are scrambled, then XORed with the number times an odd constant;
  // an odd multiplier is invertible modulo 2^32, so numbers 1 to 255 give 255 different serials
  // for the same time.
  return (seconds * 2654435761u) ^ static_cast<std::uint32_t>(number) * 0x9E3779B9u;
}

void remove_quietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

fs::path partial_path(const fs::path& image) { return fs::path(image.string() + PARTIAL_SUFFIX); }

// Writes the image's bytes under its temporary name; a failure is told
// under the image's own name, the one the user asked for.
void write_image(const fs::path& partial, const fs::path& image, const std::vector<std::uint8_t>& bytes) {
  try {
    write_bytes(partial, bytes);
  } catch (const std::runtime_error& error) {
    std::string message = error.what();
    // Only a leading partial path is swapped: a message starting "DISK1.IMG.part" then starts
    // "DISK1.IMG".
    if (message.starts_with(partial.string())) message.replace(0, partial.string().size(), image.string());
    throw ToolError(message);
  }
}

}  // namespace

fs::path diskette_image_path(const std::string& prefix, int number) {
  // No separator is added: prefix "DISK" and number 12 give DISK12.IMG.
  return fs::path(prefix + std::to_string(number) + ".IMG");
}

std::string diskette_file_name(const std::string& output) {
  const std::string name = fs::path(output).filename().string();
  if (const auto problem = dos_name_problem(name))
    throw file_error(output, "with --images the archive is stored on a diskette under this name, which " + *problem);
  return dos_upper(name);
}

std::vector<fs::path> write_diskette_set(const std::string& prefix, const media::DisketteGeometry& geometry,
                                         const std::string& first_file_name, const std::vector<Bytes>& volumes) {
  // One clock reading serves the whole set, so every file carries the same stamp and the serials
  // differ only by number.
  const std::time_t now = std::time(nullptr);
  const DosStamp stamp = dos_stamp_from_local_time(now).stamp;
  std::vector<fs::path> images;
  std::vector<fs::path> partials;
  try {
    for (std::size_t index = 0; index < volumes.size(); ++index) {
      const int number = static_cast<int>(index + 1);
      // A first name GAME.EXE gives GAME.002 on diskette 2.
      const std::string file = number == 1 ? first_file_name : volume_file_name(first_file_name, number);
      media::FatImageWriter diskette(geometry, volume_serial(now, number));
      try {
        diskette.add_file(file, volumes[index], stamp.file_date, stamp.file_time);
      } catch (const media::FatImageError& error) {
        throw file_error(diskette_image_path(prefix, number).string(), error.what());
      }
      // Paths are recorded only once the file fits on the diskette, so the cleanup below removes
      // only partial files that may exist.
      images.push_back(diskette_image_path(prefix, number));
      partials.push_back(partial_path(images.back()));
      write_image(partials.back(), images.back(), diskette.bytes());
    }
    // Renaming starts only after every image has been written under its temporary name.
    for (std::size_t index = 0; index < images.size(); ++index) {
      std::error_code error;
      fs::rename(partials[index], images[index], error);
      if (error) throw file_error(images[index].string(), "cannot be written: " + error.message());
    }
  } catch (...) {
    // Partials already renamed no longer exist; removing them fails quietly through the ignored
    // error code.
    for (const fs::path& partial : partials) remove_quietly(partial);
    throw;
  }
  for (int number = static_cast<int>(volumes.size()) + 1; number <= LAST_VOLUME; ++number) {
    const fs::path stale = diskette_image_path(prefix, number);
    std::error_code error;
    // The search stops at the first missing number, or at an error from exists: with three
    // volumes, DISK4.IMG and DISK5.IMG both warn, but if DISK4.IMG is missing DISK5.IMG is never
    // looked at.
    if (!fs::exists(stale, error)) break;
    report_warning(stale.string() + ": left from an earlier set and not part of this one (" +
                   count_of(volumes.size(), "diskette", "diskettes") + ")");
  }
  return images;
}

}  // namespace pellarc
