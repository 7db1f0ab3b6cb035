/*
 * Holds the single installer state record and the bounded text helpers; copy_text and append_text
 * check the whole length before writing, so a text that does not fit leaves the buffer unchanged.
 */
#include "common/installer_state.h"

#include <cstring>

namespace pinstall {

InstallerState state;

void reset_installer_state() { state = InstallerState{}; }

std::size_t text_length(std::span<const char> text) { return strnlen(text.data(), text.size()); }

bool copy_text(std::span<char> target, const char* text) {
  const std::size_t length = std::strlen(text);
  if (length >= target.size()) return false;
  std::memcpy(target.data(), text, length + 1);
  return true;
}

bool append_text(std::span<char> target, const char* text) {
  const std::size_t used = text_length(target);
  const std::size_t length = std::strlen(text);
  // The zero counts too: 120 characters used plus 8 more need 129 bytes, and 128 >= 128 refuses
  // them in a 128-byte buffer.
  if (used + length >= target.size()) return false;
  std::memcpy(target.data() + used, text, length + 1);
  return true;
}

}  // namespace pinstall
