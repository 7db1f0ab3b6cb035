// DOS letter case by the code page 437 pairs.
#include "media/dos_letter_case.h"

namespace media {

std::uint8_t dos_upper_case(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return static_cast<std::uint8_t>(byte - 'a' + 'A');
  // Upper-half bytes change only through the pairs table; any byte not listed there comes back
  // unchanged.
  for (const CaseByte pair : CP437_CASE_PAIRS)
    if (byte == pair.lower) return pair.upper;
  return byte;
}

std::uint8_t dos_lower_case(std::uint8_t byte) {
  if (byte >= 'A' && byte <= 'Z') return static_cast<std::uint8_t>(byte - 'A' + 'a');
  for (const CaseByte pair : CP437_CASE_PAIRS)
    if (byte == pair.upper) return pair.lower;
  return byte;
}

bool equal_dos_names_ignoring_case(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b)
    if (dos_upper_case(static_cast<std::uint8_t>(*a)) != dos_upper_case(static_cast<std::uint8_t>(*b))) return false;
  // Reached when either name ends: the names are equal only if both end together, so "AB" against
  // "abc" stops with '\0' facing 'c' and gives false.
  return *a == *b;
}

}  // namespace media
