// DOS 8.3 names for the files and directories an archive stores: a base of
// 1 to 8 characters, optionally a dot and an extension of 1 to 3, made of
// letters, digits and the punctuation DOS allows in names. Letters are
// stored upper-case, as DOS itself stores them. Device names (CON, NUL,
// COM1, ...) are refused: DOS would write such a file to the device.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pellarc {

// Why `name` is not a DOS 8.3 name, or nullopt when it is one.
std::optional<std::string> dos_name_problem(std::string_view name);

// Why `install_directory` (code page 437, as stored) would not install on
// a fresh drive, or nullopt: it must be "\" (the root) or one backslash
// and one 8.3 name (\GAME), since the installer makes one directory and
// no parents; no wildcards, drive colons, device names or empty parts.
std::optional<std::string> install_directory_problem(std::string_view directory);

// The name as stored: ASCII letters upper-case.
std::string dos_upper(std::string_view name);
std::string ascii_lower(std::string_view name);

}  // namespace pellarc
