// Expected screen text of centred dialogue lines.
#pragma once

#include <string>

namespace test_support {

// A line as the installer centres it on 80 columns: (80 - n) / 2 blanks in
// front of texts shorter than 80, none otherwise.
inline std::string centered(const std::string& text) {
  const std::size_t blanks = text.size() < 80 ? (80 - text.size()) / 2 : 0;
  return std::string(blanks, ' ') + text;
}

}  // namespace test_support
