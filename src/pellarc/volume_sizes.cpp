/*
 * Turns --volume-size text into bytes: a DISKETTE_SIZES name, letter case ignored, or a positive
 * decimal count.
 */
#include "pellarc/volume_sizes.h"

#include <strings.h>

#include <charconv>
#include <string>

namespace pellarc {

std::optional<std::int32_t> parse_volume_size(std::string_view text) {
  for (const DisketteSize& diskette : DISKETTE_SIZES)
    if (text.size() == diskette.name.size() &&
        strncasecmp(std::string(text).c_str(), diskette.name.data(), text.size()) == 0)
      return diskette.bytes;
  std::int32_t bytes = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), bytes);
  // Every character must be consumed, so "100KB" is refused, as are zero and negatives.
  if (error != std::errc() || end != text.data() + text.size() || bytes <= 0) return std::nullopt;
  return bytes;
}

}  // namespace pellarc
