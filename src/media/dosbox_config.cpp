// Reads the drive map out of a DOSBox configuration's [autoexec] section.
//
// A configuration is an INI-like text: "[section]" lines start sections
// (names compared without regard to case; a file may hold several
// [autoexec] sections, which DOSBox runs one after the other), '#' and '%'
// start comment lines. The [autoexec] lines are DOS batch commands; only
// MOUNT and IMGMOUNT change drives. Their words are split at blanks, double
// quotes keep blanks inside one word, and options (words starting with
// '-') are taken off wherever they stand, with the value of those that
// have one, as DOSBox does; the first word left is the drive letter, the
// others the host paths. "mount -u X" unmounts X.
#include "media/dosbox_config.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace media {

namespace {

// Options of MOUNT and IMGMOUNT (in DOSBox, DOSBox-X and DOSBox Staging)
// that take the next word as their value; any other option is a flag.
constexpr std::array<std::string_view, 12> OPTIONS_WITH_VALUE = {
    "t", "type", "fs", "size", "freesize", "label", "usecd", "ide", "o", "chs", "el", "bootcd"};

// IMGMOUNT types whose images are not FAT file systems: CD images.
constexpr std::array<std::string_view, 2> CD_IMAGE_TYPES = {"iso", "cdrom"};

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The words of a command line; a double-quoted run keeps its blanks, and
// the quotes themselves are dropped.
std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    while (i < line.size() && (quoted || !is_blank(line[i]))) {
      if (line[i] == '"') {
        quoted = !quoted;
      } else {
        word += line[i];
      }
      ++i;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// The command a word names: "MOUNT", "mount.com" and "Z:\MOUNT.COM" are
// all "mount".
std::string command_name(std::string_view word) {
  const std::size_t separator = word.find_last_of("\\/:");
  if (separator != std::string_view::npos) word.remove_prefix(separator + 1);
  if (word.size() > 4 && equal_ignoring_case(word.substr(word.size() - 4), ".com")) word.remove_suffix(4);
  std::string name(word);
  std::transform(name.begin(), name.end(), name.begin(), ascii_lower);
  return name;
}

// "c", "C" or "c:" to 'C'; nothing for any other word.
std::optional<char> drive_letter(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1) return std::nullopt;
  const char letter = static_cast<char>(ascii_lower(word[0]) - 'a' + 'A');
  if (letter < 'A' || letter > 'Z') return std::nullopt;
  return letter;
}

// A path as DOSBox takes it on a POSIX host: "~" and "~/..." from the home
// directory, a relative path from the current directory.
std::string host_path(std::string_view path, std::string_view home_directory, std::string_view current_directory) {
  std::string result;
  if (path == "~" || path.starts_with("~/")) {
    result.assign(home_directory);
    path.remove_prefix(1);
    if (!result.empty() && result.back() == '/' && !path.empty()) path.remove_prefix(1);
  } else if (!path.starts_with("/")) {
    result.assign(current_directory);
    if (!result.empty() && result.back() != '/') result += '/';
  }
  result.append(path);
  return result;
}

// One MOUNT or IMGMOUNT command, its options taken off.
struct MountCommand {
  std::vector<std::string> positional;  // the letter, then the paths
  std::string type;                     // the value of -t, lower case
  bool unmount = false;                 // -u
};

MountCommand parse_mount_words(const std::vector<std::string>& words) {
  MountCommand command;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word.size() < 2 || word[0] != '-') {
      command.positional.push_back(word);
      continue;
    }
    std::string option = word.substr(1);
    std::transform(option.begin(), option.end(), option.begin(), ascii_lower);
    if (option == "u") command.unmount = true;
    if (std::find(OPTIONS_WITH_VALUE.begin(), OPTIONS_WITH_VALUE.end(), option) != OPTIONS_WITH_VALUE.end() &&
        i + 1 < words.size()) {
      ++i;
      if (option == "t" || option == "type") {
        command.type = words[i];
        std::transform(command.type.begin(), command.type.end(), command.type.begin(), ascii_lower);
      }
    }
  }
  return command;
}

// The drive a letter maps to; a letter mapped again takes the later line.
void set_drive(DosboxDriveMap& map, DosboxDrive drive) {
  auto same_letter = [&](const DosboxDrive& other) { return other.letter == drive.letter; };
  const auto existing = std::find_if(map.drives.begin(), map.drives.end(), same_letter);
  if (existing != map.drives.end()) {
    *existing = std::move(drive);
  } else {
    map.drives.push_back(std::move(drive));
  }
}

void remove_drive(DosboxDriveMap& map, char letter) {
  std::erase_if(map.drives, [&](const DosboxDrive& drive) { return drive.letter == letter; });
}

// Applies one [autoexec] line to the map.
void apply_autoexec_line(std::string_view line, DosboxDriveMap& map, std::string_view home_directory,
                         std::string_view current_directory) {
  while (!line.empty() && (line.front() == '@' || is_blank(line.front()))) line.remove_prefix(1);
  const std::vector<std::string> words = split_words(line);
  if (words.empty()) return;
  const std::string command = command_name(words[0]);
  const bool images = command == "imgmount";
  if (command != "mount" && !images) return;

  const MountCommand mount = parse_mount_words(words);
  if (mount.positional.empty()) return;
  const std::optional<char> letter = drive_letter(mount.positional[0]);
  if (!letter) return;  // a drive number (imgmount 0 ...) or a mistyped line
  if (mount.unmount) {
    remove_drive(map, *letter);
    return;
  }
  if (mount.positional.size() < 2) return;  // "mount c" only shows the drive
  // A CD image holds no FAT file system; the installer cannot read it.
  if (images && std::find(CD_IMAGE_TYPES.begin(), CD_IMAGE_TYPES.end(), mount.type) != CD_IMAGE_TYPES.end())
    return;

  DosboxDrive drive{*letter, images, {}};
  // MOUNT takes one directory; IMGMOUNT every image of the set.
  const std::size_t last = images ? mount.positional.size() : 2;
  for (std::size_t i = 1; i < last; ++i)
    drive.host_paths.push_back(host_path(mount.positional[i], home_directory, current_directory));
  set_drive(map, std::move(drive));
}

// "[name]" to "name"; nothing for a line that is no section header.
std::optional<std::string_view> section_name(std::string_view line) {
  if (!line.starts_with('[')) return std::nullopt;
  const std::size_t close = line.find(']');
  if (close == std::string_view::npos) return trimmed(line.substr(1));
  return trimmed(line.substr(1, close - 1));
}

}  // namespace

DosboxDriveMap read_dosbox_drives(std::string_view config_text, std::string_view home_directory,
                                  std::string_view current_directory) {
  DosboxDriveMap map{{}, false};
  bool in_autoexec = false;
  while (!config_text.empty()) {
    const std::size_t end = config_text.find('\n');
    const std::string_view line = trimmed(config_text.substr(0, end));
    config_text.remove_prefix(end == std::string_view::npos ? config_text.size() : end + 1);

    if (const std::optional<std::string_view> section = section_name(line)) {
      in_autoexec = equal_ignoring_case(*section, "autoexec");
      map.had_autoexec = map.had_autoexec || in_autoexec;
      continue;
    }
    if (!in_autoexec || line.empty() || line.front() == '#' || line.front() == '%') continue;
    apply_autoexec_line(line, map, home_directory, current_directory);
  }
  return map;
}

}  // namespace media
