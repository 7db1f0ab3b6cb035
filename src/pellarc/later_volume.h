// A file named for a later volume (GAME.002) holds no archive header: the
// archive begins in its first volume. This tells the user which file that
// is, found beside it by the volume naming rule (the same name but for its
// last three characters, which are not digits, letter case ignored) and by
// holding an archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "pellarc/tool_error.h"

namespace pellarc {

// What the reader throws for such a file: the message names the first
// volume, which `first_volume` holds when it was found (else empty).
struct LaterVolumeError : ToolError {
  LaterVolumeError(const std::string& message, std::filesystem::path first)
      : ToolError(message), first_volume(std::move(first)), first_label(first_volume.string()) {}
  // On diskette images: `first` is the first volume's DOS path on the set
  // ("SUB\GAME.PLC"), `label` names it with its image.
  LaterVolumeError(const std::string& message, std::filesystem::path first, std::string label)
      : ToolError(message), first_volume(std::move(first)), first_label(std::move(label)) {}
  std::filesystem::path first_volume;
  std::string first_label;  // the first volume as messages name it
};

// Throws LaterVolumeError ("GAME.002: is volume 2 of an archive; its
// first volume is GAME.PLC: name that one") when the file's name ends in
// a volume number from 002 up; returns otherwise.
void throw_if_later_volume(const std::filesystem::path& file);

}  // namespace pellarc
