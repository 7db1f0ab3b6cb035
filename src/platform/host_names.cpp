// The conversion of names between code page 437 and UTF-8, and the letter
// case of host names, from the code page's tables (cp437.h).
#include "platform/host_names.h"

#include <array>
#include <cstring>

#include "platform/cp437.h"

namespace pinstall {

namespace {

constexpr unsigned char PAIR_LEAD = 0xC3;        // UTF-8 of U+00C0..U+00FF: 0xC3, then 0x80 | low 6 bits
constexpr unsigned char CONTINUATION = 0x80;     // 10xxxxxx
constexpr unsigned char CONTINUATION_END = 0xC0;
constexpr std::uint8_t UPPER_HALF = 0x80;

// The second byte after PAIR_LEAD in the other case, indexed by that byte
// less CONTINUATION; bytes of no pair map to themselves.
struct SecondBytes {
  std::array<unsigned char, 64> upper;
  std::array<unsigned char, 64> lower;
};

constexpr SecondBytes build_second_bytes() {
  SecondBytes table{};
  for (unsigned i = 0; i < 64; ++i) table.upper[i] = table.lower[i] = static_cast<unsigned char>(CONTINUATION + i);
  for (const CaseByte pair : CP437_CASE_PAIRS) {
    const char32_t lower = CP437_UPPER_HALF[pair.lower - UPPER_HALF];
    const char32_t upper = CP437_UPPER_HALF[pair.upper - UPPER_HALF];
    // The table is built at compile time: a pair outside the block stops the build here.
    if (lower < 0xC0 || lower > 0xFF || upper < 0xC0 || upper > 0xFF) throw "a case pair outside U+00C0..U+00FF";
    table.upper[lower & 0x3F] = static_cast<unsigned char>(CONTINUATION | (upper & 0x3F));
    table.lower[upper & 0x3F] = static_cast<unsigned char>(CONTINUATION | (lower & 0x3F));
  }
  return table;
}

constexpr SecondBytes SECOND_BYTES = build_second_bytes();

unsigned char byte_at(const char* text, std::size_t at) { return static_cast<unsigned char>(text[at]); }

// Whether the byte at `at` is the second byte of a character U+00C0..U+00FF.
// 0xC3 is never a continuation byte, so the byte before decides it.
bool follows_pair_lead(const char* text, std::size_t at) {
  const unsigned char byte = byte_at(text, at);
  return at > 0 && byte_at(text, at - 1) == PAIR_LEAD && byte >= CONTINUATION && byte < CONTINUATION_END;
}

// The character that starts at `at`, and its length in bytes; 0 when the
// bytes there are not UTF-8 (overlong forms and surrogates included).
std::size_t decode_utf8(std::string_view text, std::size_t at, char32_t& character) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  // The lead byte gives the length, its own bits of the character, and
  // the smallest character that needs that length.
  std::size_t length = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    smallest = 0x80;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    smallest = 0x800;
    character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    smallest = 0x10000;
    character = lead & 0x07;
  } else {
    return 0;
  }
  if (text.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xC0) != CONTINUATION) return 0;
    character = character << 6 | (next & 0x3F);
  }
  if (character < smallest || character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool dos_name_to_host(std::string_view dos, char* host, std::size_t size, std::size_t& length) {
  if (size == 0) return false;
  std::size_t written = 0;
  for (const char c : dos) {
    const auto byte = static_cast<std::uint8_t>(c);
    const std::string_view spelling = byte < UPPER_HALF ? std::string_view(&c, 1) : cp437_glyph(byte);
    if (written + spelling.size() >= size) return false;
    std::memcpy(host + written, spelling.data(), spelling.size());
    written += spelling.size();
  }
  host[written] = '\0';
  length = written;
  return true;
}

std::string dos_name_to_host(std::string_view dos) {
  std::string host;
  for (const char c : dos) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < UPPER_HALF) {
      host += c;
    } else {
      host += cp437_glyph(byte);
    }
  }
  return host;
}

bool host_text_to_dos(std::string_view host, char* dos, std::size_t size, char stand_in) {
  if (size == 0) return false;
  bool complete = true;
  std::size_t written = 0;
  for (std::size_t at = 0; at < host.size();) {
    char32_t character = 0;
    std::size_t length = decode_utf8(host, at, character);
    int byte = length > 0 ? cp437_byte_of(character) : -1;
    if (byte < 0) {
      complete = false;
      byte = static_cast<unsigned char>(stand_in);
      length = length > 0 ? length : 1;  // a byte that is not UTF-8 stands for itself
    }
    if (written + 1 >= size) {
      complete = false;
      break;
    }
    dos[written++] = static_cast<char>(byte);
    at += length;
  }
  dos[written] = '\0';
  return complete;
}

char host_upper_case(const char* text, std::size_t at) {
  const unsigned char byte = byte_at(text, at);
  if (byte >= 'a' && byte <= 'z') return static_cast<char>(byte - 'a' + 'A');
  if (follows_pair_lead(text, at)) return static_cast<char>(SECOND_BYTES.upper[byte - CONTINUATION]);
  return text[at];
}

char host_lower_case(const char* text, std::size_t at) {
  const unsigned char byte = byte_at(text, at);
  if (byte >= 'A' && byte <= 'Z') return static_cast<char>(byte - 'A' + 'a');
  if (follows_pair_lead(text, at)) return static_cast<char>(SECOND_BYTES.lower[byte - CONTINUATION]);
  return text[at];
}

bool equal_host_names_ignoring_case(const char* a, const char* b) {
  std::size_t at = 0;
  for (; a[at] != '\0' && b[at] != '\0'; ++at)
    if (host_upper_case(a, at) != host_upper_case(b, at)) return false;
  return a[at] == b[at];
}

LetterCases letter_cases_of(const char* host_name) {
  LetterCases cases;
  for (std::size_t at = 0; host_name[at] != '\0'; ++at) {
    const char upper = host_upper_case(host_name, at);
    const char lower = host_lower_case(host_name, at);
    cases.lower = cases.lower || upper != host_name[at];
    cases.upper = cases.upper || lower != host_name[at];
  }
  return cases;
}

}  // namespace pinstall
