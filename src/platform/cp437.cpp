// Code page 437 to UTF-8, built once: glibc's iconv converts the upper
// half; ASCII is itself; the glyphs of the control bytes are a table, since
// iconv reads those as controls.
#include "platform/cp437.h"

#include <iconv.h>

#include <cstring>

namespace pinstall {

namespace {

constexpr std::size_t MAX_UTF8 = 4;
constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::uint8_t DELETE = 0x7F;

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

// One byte through iconv; U+FFFD when the converter is missing or refuses.
void convert_upper_half(iconv_t converter, int byte) {
  char in[1] = {static_cast<char>(byte)};
  char out[MAX_UTF8];
  char* in_pointer = in;
  char* out_pointer = out;
  std::size_t in_left = 1;
  std::size_t out_left = MAX_UTF8;
  if (converter == reinterpret_cast<iconv_t>(-1) ||
      iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left) == static_cast<std::size_t>(-1)) {
    set_entry(glyphs, byte, REPLACEMENT, std::strlen(REPLACEMENT));
  } else {
    set_entry(glyphs, byte, out, MAX_UTF8 - out_left);
  }
  set_entry(texts, byte, glyphs.bytes[byte], glyphs.length[byte]);
}

void build_tables() {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  for (int byte = 0; byte < 256; ++byte) {
    const char* control_glyph = byte < 32 ? CONTROL_GLYPHS[byte] : byte == DELETE ? DELETE_GLYPH : nullptr;
    if (control_glyph != nullptr) {
      set_entry(glyphs, byte, control_glyph, std::strlen(control_glyph));
      set_entry(texts, byte, REPLACEMENT, std::strlen(REPLACEMENT));
    } else if (byte < 0x80) {
      const char ascii = static_cast<char>(byte);  // the same in UTF-8, iconv or not
      set_entry(glyphs, byte, &ascii, 1);
      set_entry(texts, byte, &ascii, 1);
    } else {
      convert_upper_half(converter, byte);
    }
  }
  if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
  tables_built = true;
}

std::string_view entry(const Utf8Table& table, std::uint8_t byte) {
  if (!tables_built) build_tables();
  return {table.bytes[byte], table.length[byte]};
}

}  // namespace

std::string_view cp437_glyph(std::uint8_t byte) { return entry(glyphs, byte); }
std::string_view cp437_text(std::uint8_t byte) { return entry(texts, byte); }

}  // namespace pinstall
