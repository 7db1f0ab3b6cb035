/*
 * Refuses a file whose name ends in three digits from 002 up, and searches its directory for the
 * first volume to name in the error. A candidate has the same length, matches the name up to those
 * digits with letter case ignored, does not end in three digits itself, and opens as an archive
 * with ArchiveReader. The first such file the directory iteration yields is named; if none is
 * found, the error carries an empty path.
 */
#include "pellarc/later_volume.h"

#include <strings.h>

#include <cctype>

#include "pellarc/archive_source.h"

namespace pellarc {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t VOLUME_DIGITS = 3;

// The cast to unsigned char keeps isdigit defined for bytes above 127.
bool is_digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

bool holds_archive(const fs::path& file) {
  try {
    const ArchiveReader reader(file);
    return true;
  } catch (const ToolError&) {
    return false;
  }
}

}  // namespace

void throw_if_later_volume(const fs::path& file) {
  const std::string name = file.filename().string();
  if (name.size() <= VOLUME_DIGITS) return;
  const std::string digits = name.substr(name.size() - VOLUME_DIGITS);
  // 000 and 001 pass as ordinary names; GAME.002 gives digits "002", number 2, stem "GAME.".
  if (!is_digit(digits[0]) || !is_digit(digits[1]) || !is_digit(digits[2]) || std::stoi(digits) < 2)
    return;
  const std::string stem = name.substr(0, name.size() - VOLUME_DIGITS);
  const std::string volume = file.string() + ": is volume " + std::to_string(std::stoi(digits)) + " of an archive";
  const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code error;
  // An unreadable directory ends the search quietly and falls through to the error without a path.
  for (fs::directory_iterator it(directory, error); !error && it != fs::directory_iterator(); it.increment(error)) {
    const std::string candidate = it->path().filename().string();
    if (candidate.size() != name.size() || strncasecmp(candidate.c_str(), stem.c_str(), stem.size()) != 0) continue;
    const std::string ending = candidate.substr(stem.size());
    if (is_digit(ending[0]) && is_digit(ending[1]) && is_digit(ending[2])) continue;  // another volume
    if (holds_archive(it->path()))
      throw LaterVolumeError(volume + "; its first volume is " + candidate + ": name that one", it->path());
  }
  throw LaterVolumeError(volume + "; name its first volume (" + stem + "???, not beside it)", {});
}

}  // namespace pellarc
