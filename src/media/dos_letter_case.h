// The letter case of DOS names in code page 437: ASCII's, and the eight
// letters of the upper half whose other case the code page also has (é and
// É, ...). Pure tables and functions, so that every layer can match names
// as DOS does without depending on the host.
#pragma once

#include <array>
#include <cstdint>

namespace media {

// The letters of the upper half that DOS upper-cases to another letter of
// the code page, as (lower case, upper case). Greek σ and φ are left as
// they are, as DOS leaves them.
struct CaseByte {
  std::uint8_t lower;
  std::uint8_t upper;
};
inline constexpr std::array<CaseByte, 8> CP437_CASE_PAIRS = {{
    {0x81, 0x9A},  // ü Ü
    {0x82, 0x90},  // é É
    {0x84, 0x8E},  // ä Ä
    {0x86, 0x8F},  // å Å
    {0x87, 0x80},  // ç Ç
    {0x91, 0x92},  // æ Æ
    {0x94, 0x99},  // ö Ö
    {0xA4, 0xA5},  // ñ Ñ
}};

// A byte of a DOS name in the other letter case: a-z and the lower-case
// letters of CP437_CASE_PAIRS to upper case, and back; all else unchanged.
std::uint8_t dos_upper_case(std::uint8_t byte);
std::uint8_t dos_lower_case(std::uint8_t byte);
bool equal_dos_names_ignoring_case(const char* a, const char* b);

}  // namespace media
