// The drive map of a DOSBox configuration: the `mount X DIR` and
// `imgmount X IMG [IMG...]` lines of its [autoexec] section. Pure text: the
// caller reads the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace media {

struct DosboxDrive {
  char letter;
  bool images;
  std::vector<std::string> host_paths;
};

struct DosboxDriveMap {
  std::vector<DosboxDrive> drives;
  bool had_autoexec;
};

DosboxDriveMap read_dosbox_drives(std::string_view config_text, std::string_view home_directory,
                                  std::string_view current_directory);

}  // namespace media
