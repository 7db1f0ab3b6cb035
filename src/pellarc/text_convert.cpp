/*
 * Converts text between the archive's code page 437 and the host's UTF-8: archive_text maps each
 * byte through cp437_text, turning control bytes into U+FFFD, while to_code_page_437 converts
 * through iconv and then refuses control bytes in the result. Each call opens and closes its own
 * converter.
 */
#include "pellarc/text_convert.h"

#include <iconv.h>

#include <cerrno>

#include "platform/cp437.h"

namespace pellarc {

std::string archive_text(std::string_view cp437) {
  std::string utf8;
  utf8.reserve(cp437.size());
  for (const char c : cp437) utf8 += pinstall::cp437_text(static_cast<std::uint8_t>(c));
  return utf8;
}

std::optional<std::string> to_code_page_437(std::string_view utf8, std::string& problem) {
  iconv_t converter = iconv_open("CP437", "UTF-8");
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    problem = "the host has no converter to code page 437";
    return std::nullopt;
  }
  std::string in(utf8);
  std::string out(in.size(), '\0');  // code page 437 never needs more bytes than UTF-8
  char* in_pointer = in.data();
  char* out_pointer = out.data();
  std::size_t in_left = in.size();
  std::size_t out_left = out.size();
  const std::size_t result = iconv(converter, &in_pointer, &in_left, &out_pointer, &out_left);
  // errno is saved before iconv_close, which may overwrite it.
  const int error = errno;
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) {
    problem = error == EILSEQ ? "has a character that code page 437 does not have" : "is not valid UTF-8";
    return std::nullopt;
  }
  // Trims the unused tail: "é" is two UTF-8 bytes but one in code page 437, so out_left ends at 1.
  out.resize(out.size() - out_left);
  for (const char c : out) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      problem = "contains a control character";
      return std::nullopt;
    }
  }
  return out;
}

}  // namespace pellarc
