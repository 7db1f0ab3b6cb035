// Turns the bytes a terminal sends for a key into DOS key codes.
//
// A plain byte is its own code (Enter's 10 reads as 13, Backspace's 127 as
// 8). The escape sequences of xterm, VT220 and the Linux console for keys
// without a character (arrows, Home, End, PgUp, PgDn, Ins, Del, F1-F12)
// give code 0 and the DOS scan code; modifiers are ignored. A sequence
// that is no key is swallowed whole. A pure function over a byte buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pinstall {

inline constexpr int ESCAPE_KEY = 27;

enum class KeyDecodeResult {
  key,        // `length` bytes make the key `code` (0: extended, see `scan_code`)
  need_more,  // the bytes so far begin a sequence; wait briefly for the rest
  swallowed,  // `length` bytes make a sequence that is no key
};

struct DecodedKey {
  KeyDecodeResult result;
  std::size_t length;
  int code;
  int scan_code;
};

// `count` must be at least 1. With `more_may_follow` false the buffer is
// all there is: a lone ESC is the Escape key and an unfinished sequence is
// swallowed.
DecodedKey decode_key(const std::uint8_t* bytes, std::size_t count, bool more_may_follow);

}  // namespace pinstall
