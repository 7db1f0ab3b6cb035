// Where an archive's volume files are read from. The reader asks for the
// first volume and then for volume n by the naming rule (the first
// volume's name with its last three characters replaced by n in three
// digits); each source finds them its own way: beside the first volume on
// the host, or on a set of diskette images (image_source.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

namespace pellarc {

// One open volume file.
class VolumeFile {
 public:
  virtual ~VolumeFile() = default;
  virtual std::uint64_t length() const = 0;
  // Up to `count` bytes at `offset` (fewer only at the file's end);
  // ToolError naming the file when it cannot be read.
  virtual std::size_t read_at(std::uint64_t offset, std::uint8_t* out, std::size_t count) = 0;
  // The file's name in a message such as "byte 1234 of GAME.002".
  virtual std::string short_name() const = 0;
};

class VolumeFiles {
 public:
  virtual ~VolumeFiles() = default;
  // The first volume as it was named: the archive's name in messages.
  virtual const std::string& first_name() const = 0;
  // Volume 1, or a later one by the naming rule; a volume found once is
  // found at the same place again. Volume 1 that cannot be opened is a
  // ToolError; a later volume not at hand (or empty) is nullptr.
  // std::invalid_argument when the first name is too short to name
  // volumes.
  virtual std::unique_ptr<VolumeFile> open_volume(int number) = 0;
  // "GAME.002 beside it": where a missing volume was looked for.
  virtual std::string where_expected(int number) const = 0;
  // When the first volume holds no archive: LaterVolumeError if its name
  // says it is a later volume of one; returns otherwise.
  virtual void throw_if_later_volume() const = 0;
};

// The volume files on the host: the first at `first_volume`, the others
// beside it, their letter case ignored as the installer ignores it.
std::unique_ptr<VolumeFiles> host_volume_files(const std::filesystem::path& first_volume);

}  // namespace pellarc
