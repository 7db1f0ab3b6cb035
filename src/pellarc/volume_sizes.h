// The length at which `pellarc create --volume-size` cuts volume files: a
// number of bytes, or the name of a diskette, which stands for the bytes a
// formatted diskette of that kind holds for files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellarc {

struct DisketteSize {
  std::string_view name;
  std::int32_t bytes;
};

// Free bytes of a freshly formatted DOS diskette: 360K 5.25" double
// density, 720K 3.5" double density, 1.2M 5.25" high density, 1.44M 3.5"
// high density.
inline constexpr std::array<DisketteSize, 4> DISKETTE_SIZES{{
    {"360K", 362496},
    {"720K", 730112},
    {"1.2M", 1213952},
    {"1.44M", 1457664},
}};

// Bytes (1 to 2147483647) or a diskette name (letter case ignored);
// nullopt for anything else.
std::optional<std::int32_t> parse_volume_size(std::string_view text);

}  // namespace pellarc
