// Terminal key sequences to DOS key codes.
#include "platform/key_decoder.h"

namespace pinstall {

namespace {

constexpr std::uint8_t NUL = 0;
constexpr std::uint8_t LINE_FEED = 10;
constexpr std::uint8_t DELETE = 127;
// Longer than any key sequence: such a run is swallowed, not waited for.
constexpr std::size_t LONGEST_SEQUENCE = 32;
// DOS gives Ctrl-@ as 0 and scan code 3.
constexpr int CTRL_AT_SCAN_CODE = 0x03;

// DOS scan codes.
constexpr int UP = 0x48, DOWN = 0x50, LEFT = 0x4B, RIGHT = 0x4D, HOME = 0x47, END = 0x4F;
constexpr int PAGE_UP = 0x49, PAGE_DOWN = 0x51, INSERT = 0x52, DEL = 0x53, SHIFT_TAB = 0x0F;
constexpr int F1 = 0x3B, F2 = 0x3C, F3 = 0x3D, F4 = 0x3E, F5 = 0x3F, F6 = 0x40, F7 = 0x41, F8 = 0x42,
              F9 = 0x43, F10 = 0x44, F11 = 0x85, F12 = 0x86;

struct FinalLetterKey {
  char letter;
  int scan_code;
};
// ESC [ x and ESC O x (xterm; ESC [ 1 ; 5 x with modifiers).
constexpr FinalLetterKey LETTER_KEYS[] = {
    {'A', UP}, {'B', DOWN}, {'C', RIGHT}, {'D', LEFT}, {'H', HOME}, {'F', END},
    {'P', F1}, {'Q', F2},   {'R', F3},    {'S', F4},   {'Z', SHIFT_TAB},
};
// ESC [ [ x (Linux console).
constexpr FinalLetterKey LINUX_CONSOLE_KEYS[] = {{'A', F1}, {'B', F2}, {'C', F3}, {'D', F4}, {'E', F5}};

struct NumberKey {
  int number;
  int scan_code;
};
// ESC [ n ~ (VT220; 7 and 8 from rxvt).
constexpr NumberKey NUMBER_KEYS[] = {
    {1, HOME}, {2, INSERT}, {3, DEL}, {4, END},  {5, PAGE_UP}, {6, PAGE_DOWN}, {7, HOME}, {8, END},
    {11, F1},  {12, F2},    {13, F3}, {14, F4},  {15, F5},     {17, F6},       {18, F7},  {19, F8},
    {20, F9},  {21, F10},   {23, F11}, {24, F12},
};

DecodedKey plain_key(int code) { return {KeyDecodeResult::key, 1, code, 0}; }
DecodedKey extended_key(std::size_t length, int scan_code) {
  return {KeyDecodeResult::key, length, 0, scan_code};
}
DecodedKey swallowed(std::size_t length) { return {KeyDecodeResult::swallowed, length, 0, 0}; }

template <typename Table>
int scan_code_of_letter(const Table& table, std::uint8_t letter) {
  for (const FinalLetterKey& key : table)
    if (key.letter == letter) return key.scan_code;
  return 0;
}

int scan_code_of_number(int number) {
  for (const NumberKey& key : NUMBER_KEYS)
    if (key.number == number) return key.scan_code;
  return 0;
}

// A finished sequence of `length` bytes: its key, or swallowed.
DecodedKey sequence_key(std::size_t length, int scan_code) {
  return scan_code != 0 ? extended_key(length, scan_code) : swallowed(length);
}

// The rest has not arrived yet: wait, or give up on it.
DecodedKey unfinished(std::size_t count, bool more_may_follow) {
  if (more_may_follow && count < LONGEST_SEQUENCE) return {KeyDecodeResult::need_more, 0, 0, 0};
  return swallowed(count);
}

// ESC [ or ESC O, then parameter bytes (digits, ';'), intermediate bytes,
// and a final byte.
DecodedKey decode_control_sequence(const std::uint8_t* bytes, std::size_t count, bool more_may_follow) {
  const bool ss3 = bytes[1] == 'O';
  std::size_t position = 2;
  if (!ss3 && position < count && bytes[position] == '[') {
    if (count < 4) return unfinished(count, more_may_follow);
    return sequence_key(4, scan_code_of_letter(LINUX_CONSOLE_KEYS, bytes[3]));
  }
  int first_number = 0;
  bool in_first_number = true;
  for (; position < count && bytes[position] >= 0x30 && bytes[position] <= 0x3F; ++position) {
    const std::uint8_t byte = bytes[position];
    if (byte >= '0' && byte <= '9' && in_first_number) {
      first_number = first_number < 1000 ? first_number * 10 + (byte - '0') : first_number;
    } else {
      in_first_number = false;
    }
  }
  while (position < count && bytes[position] >= 0x20 && bytes[position] <= 0x2F) ++position;
  if (position == count) return unfinished(count, more_may_follow);
  const std::uint8_t final_byte = bytes[position];
  // A byte that cannot end a sequence ends a broken one before it.
  if (final_byte < 0x40 || final_byte > 0x7E) return swallowed(position);
  const std::size_t length = position + 1;
  if (final_byte == '~' && !ss3) return sequence_key(length, scan_code_of_number(first_number));
  return sequence_key(length, scan_code_of_letter(LETTER_KEYS, final_byte));
}

}  // namespace

DecodedKey decode_key(const std::uint8_t* bytes, std::size_t count, bool more_may_follow) {
  const std::uint8_t first = bytes[0];
  if (first == LINE_FEED) return plain_key('\r');
  if (first == DELETE) return plain_key('\b');
  if (first == NUL) return extended_key(1, CTRL_AT_SCAN_CODE);
  if (first != ESCAPE_KEY) return plain_key(first);
  if (count == 1) return more_may_follow ? unfinished(count, true) : plain_key(ESCAPE_KEY);
  // ESC before anything but '[' or 'O' is the Escape key, typed ahead of the next key.
  if (bytes[1] != '[' && bytes[1] != 'O') return plain_key(ESCAPE_KEY);
  return decode_control_sequence(bytes, count, more_may_follow);
}

}  // namespace pinstall
