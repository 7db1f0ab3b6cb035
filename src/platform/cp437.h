// Code page 437, the console's character set, as UTF-8 for the host.
//
// Two readings of a byte: the glyph the DOS screen draws for it (every
// byte, control bytes included, is a visible character, so nothing from an
// archive can act on a terminal), and plain text, where the control bytes
// 0x00-0x1F and 0x7F become U+FFFD.
#pragma once

#include <cstdint>
#include <string_view>

namespace pinstall {

std::string_view cp437_glyph(std::uint8_t byte);
std::string_view cp437_text(std::uint8_t byte);

}  // namespace pinstall
