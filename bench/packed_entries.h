// The compressed entries of a one-file archive, read from its records, for
// the tools that decode them outside the installer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct PackedEntry {
  std::string name;  // as the archive spells it
  std::vector<std::uint8_t> packed;
  std::uint32_t unpacked_size;
  std::uint16_t checksum;
};

// The whole file, empty when it cannot be read.
std::vector<std::uint8_t> read_whole(const char* path);

// The LZHUF entries of `archive`, in order; stored entries are left out.
std::vector<PackedEntry> compressed_entries(const std::vector<std::uint8_t>& archive);

}  // namespace bench
