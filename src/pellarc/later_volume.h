// A file named for a later volume (GAME.002) holds no archive header: the
// archive begins in its first volume. This tells the user which file that
// is, found beside it by the volume naming rule (the same name but for its
// last three characters, which are not digits, letter case ignored) and by
// holding an archive.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace pellarc {

// "is volume 2 of an archive; its first volume is GAME.PLC" when the
// file's name ends in a volume number from 002 up, else nullopt.
std::optional<std::string> later_volume_hint(const std::filesystem::path& file);

}  // namespace pellarc
