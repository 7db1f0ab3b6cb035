/*
 * Checks names against the DOS 8.3 rules and normalises their case; dos_name_problem returns a
 * reason text for the first rule broken, and install_directory_problem applies its own checks to
 * the directory before handing its single component to dos_name_problem.
 */
#include "pellarc/dos_names.h"

#include <array>

namespace pellarc {
namespace {

constexpr std::size_t MAX_BASE = 8;
constexpr std::size_t MAX_EXTENSION = 3;
// Punctuation that DOS accepts in a file name besides letters and digits.
constexpr std::string_view NAME_PUNCTUATION = "!#$%&'()-@^_`{}~";
// Matched against the upper-cased base only, so "con.txt" and "Nul" are refused alike.
constexpr std::array<std::string_view, 12> DEVICE_NAMES{"CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2",
                                                        "COM3", "COM4", "LPT1", "LPT2", "LPT3", "CLOCK$"};

bool is_name_character(char c) {
  // Only ASCII ranges are tested, so any byte above 127, such as a code page 437 accented letter,
  // fails.
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         NAME_PUNCTUATION.find(c) != std::string_view::npos;
}

}  // namespace

std::optional<std::string> dos_name_problem(std::string_view name) {
  // Split at the first dot: "A.B.C" gives base "A" and extension "B.C", which the extra-dot check
  // below catches.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? "" : name.substr(dot + 1);
  // A leading dot, as in ".CFG", leaves the base empty.
  if (base.empty()) return "is not a DOS 8.3 name (no name before the extension)";
  if (base.size() > MAX_BASE) return "is not a DOS 8.3 name (more than 8 characters before the dot)";
  if (dot != std::string_view::npos && extension.empty())
    return "is not a DOS 8.3 name (a dot without an extension)";
  if (extension.find('.') != std::string_view::npos) return "is not a DOS 8.3 name (more than one dot)";
  if (extension.size() > MAX_EXTENSION) return "is not a DOS 8.3 name (more than 3 characters after the dot)";
  for (const char c : name)
    if (c != '.' && !is_name_character(c))
      return "is not a DOS 8.3 name (a character DOS does not allow in names)";
  const std::string upper_base = dos_upper(base);
  for (const std::string_view device : DEVICE_NAMES)
    if (upper_base == device) return "is a DOS device name";
  return std::nullopt;
}

std::optional<std::string> install_directory_problem(std::string_view directory) {
  // The root alone is accepted before the prefix test; every other directory has its leading
  // backslash stripped below.
  if (directory == "\\") return std::nullopt;
  if (!directory.starts_with('\\')) return "must begin with a backslash, as in \"\\PRODUCT\"";
  const std::string_view path = directory.substr(1);
  if (path.find_first_of("*?") != std::string_view::npos) return "must not hold wildcards (* or ?)";
  if (path.find(':') != std::string_view::npos) return "must not name a drive (no \":\"); the user chooses it";
  if (path.empty() || path.back() == '\\' || path.find("\\\\") != std::string_view::npos)
    return "must not have empty parts (doubled or trailing backslashes)";
  // Any backslash left after the checks above separates two names: "\GAMES\DOOM" stops here.
  if (path.find('\\') != std::string_view::npos)
    return "has more than one level; the installer makes one directory and no parents, so on a fresh drive "
           "only one name (\\GAME) can be installed to";
  if (const auto problem = dos_name_problem(path)) return std::string(path) + " " + *problem;
  return std::nullopt;
}

// Only a to z change; bytes outside ASCII pass unchanged.
std::string dos_upper(std::string_view name) {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper;
}

std::string ascii_lower(std::string_view name) {
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

}  // namespace pellarc
