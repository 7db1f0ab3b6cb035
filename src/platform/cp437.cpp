// Code page 437 to UTF-8, built once from the code page's table: ASCII is
// itself, the upper half comes from CP437_UPPER_HALF, and the glyphs of
// the control bytes are a table of their own.
#include "platform/cp437.h"

#include <cstring>

namespace pinstall {

namespace {

constexpr std::size_t MAX_UTF8 = 4;
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::uint8_t DELETE = 0x7F;
constexpr std::uint8_t UPPER_HALF = 0x80;

// What the screen shows for 0x00 to 0x1F.
constexpr const char* CONTROL_GLYPHS[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};
constexpr const char* DELETE_GLYPH = "⌂";

struct Utf8Table {
  char bytes[256][MAX_UTF8];
  std::uint8_t length[256];
};

Utf8Table glyphs;
Utf8Table texts;
bool tables_built = false;

void set_entry(Utf8Table& table, int byte, const char* utf8, std::size_t length) {
  std::memcpy(table.bytes[byte], utf8, length);
  table.length[byte] = static_cast<std::uint8_t>(length);
}

// UTF-8 of a character of the Basic Multilingual Plane, where the whole
// code page lies.
std::size_t encode_utf8(char32_t character, char* out) {
  if (character < 0x80) {
    out[0] = static_cast<char>(character);
    return 1;
  }
  if (character < 0x800) {
    out[0] = static_cast<char>(0xC0 | (character >> 6));
    out[1] = static_cast<char>(0x80 | (character & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (character >> 12));
  out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (character & 0x3F));
  return 3;
}

void build_tables() {
  for (int byte = 0; byte < 256; ++byte) {
    const char* control_glyph = byte < 32 ? CONTROL_GLYPHS[byte] : byte == DELETE ? DELETE_GLYPH : nullptr;
    if (control_glyph != nullptr) {
      set_entry(glyphs, byte, control_glyph, std::strlen(control_glyph));
      set_entry(texts, byte, REPLACEMENT, std::strlen(REPLACEMENT));
    } else {
      char utf8[MAX_UTF8];
      const char32_t character = byte < UPPER_HALF ? static_cast<char32_t>(byte) : CP437_UPPER_HALF[byte - UPPER_HALF];
      const std::size_t length = encode_utf8(character, utf8);
      set_entry(glyphs, byte, utf8, length);
      set_entry(texts, byte, utf8, length);
    }
  }
  tables_built = true;
}

std::string_view entry(const Utf8Table& table, std::uint8_t byte) {
  if (!tables_built) build_tables();
  return {table.bytes[byte], table.length[byte]};
}

}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) { return entry(glyphs, byte); }
std::string_view cp437_text(std::uint8_t byte) { return entry(texts, byte); }

int cp437_byte_of(char32_t character) {
  if (character < UPPER_HALF) return static_cast<int>(character);
  for (std::size_t i = 0; i < CP437_UPPER_HALF.size(); ++i)
    if (CP437_UPPER_HALF[i] == character) return static_cast<int>(UPPER_HALF + i);
  return -1;
}

}  // namespace pinstall
