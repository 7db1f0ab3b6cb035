// Keys: the terminal's sequences turned into DOS codes, and the key sources
// behind read_key (script, terminal, plain stream) with ESC at their end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/key_decoder.h"
#include "platform/key_input.h"
#include "support/test_support.h"

namespace pinstall {
namespace {

struct KeyCase {
  std::string bytes;
  bool more_may_follow;
  KeyDecodeResult result;
  std::size_t length;
  int code;
  int scan_code;
};

constexpr auto KEY = KeyDecodeResult::key;
constexpr auto MORE = KeyDecodeResult::need_more;
constexpr auto GONE = KeyDecodeResult::swallowed;

// Byte strings with a NUL in them need their length.
std::string bytes(const char* text, std::size_t length) { return std::string(text, length); }

const KeyCase KEY_CASES[] = {
    // Plain keys.
    {"y", true, KEY, 1, 'y', 0},
    {"\r", true, KEY, 1, 13, 0},
    {"\n", true, KEY, 1, 13, 0},
    {"\x7f", true, KEY, 1, 8, 0},
    {"\b", true, KEY, 1, 8, 0},
    {"\x03", true, KEY, 1, 3, 0},  // Ctrl-C is a key, not a break
    {"\xe9", true, KEY, 1, 0xE9, 0},
    {bytes("\0", 1), true, KEY, 1, 0, 0x03},  // Ctrl-@ as DOS gives it
    // ESC alone, and before other keys.
    {"\x1b", true, MORE, 0, 0, 0},
    {"\x1b", false, KEY, 1, 27, 0},
    {"\x1by", true, KEY, 1, 27, 0},
    {"\x1b\x1b[A", true, KEY, 1, 27, 0},
    // Arrows in their xterm, application-mode and modified forms.
    {"\x1b[A", true, KEY, 3, 0, 0x48},
    {"\x1bOA", true, KEY, 3, 0, 0x48},
    {"\x1b[B", true, KEY, 3, 0, 0x50},
    {"\x1b[D", true, KEY, 3, 0, 0x4B},
    {"\x1bOC", true, KEY, 3, 0, 0x4D},
    {"\x1b[1;5A", true, KEY, 6, 0, 0x48},
    {"\x1b[Ay", true, KEY, 3, 0, 0x48},  // the next key stays for later
    // Editing keys.
    {"\x1b[H", true, KEY, 3, 0, 0x47},
    {"\x1bOH", true, KEY, 3, 0, 0x47},
    {"\x1b[1~", true, KEY, 4, 0, 0x47},
    {"\x1b[7~", true, KEY, 4, 0, 0x47},
    {"\x1b[F", true, KEY, 3, 0, 0x4F},
    {"\x1b[4~", true, KEY, 4, 0, 0x4F},
    {"\x1b[5~", true, KEY, 4, 0, 0x49},
    {"\x1b[6~", true, KEY, 4, 0, 0x51},
    {"\x1b[2~", true, KEY, 4, 0, 0x52},
    {"\x1b[3~", true, KEY, 4, 0, 0x53},
    {"\x1b[3;2~", true, KEY, 6, 0, 0x53},
    // Function keys: VT100 application form, VT220 form, Linux console form.
    {"\x1bOP", true, KEY, 3, 0, 0x3B},
    {"\x1b[11~", true, KEY, 5, 0, 0x3B},
    {"\x1b[[A", true, KEY, 4, 0, 0x3B},
    {"\x1b[1;2P", true, KEY, 6, 0, 0x3B},
    {"\x1bOQ", true, KEY, 3, 0, 0x3C},
    {"\x1bOR", true, KEY, 3, 0, 0x3D},
    {"\x1bOS", true, KEY, 3, 0, 0x3E},
    {"\x1b[15~", true, KEY, 5, 0, 0x3F},
    {"\x1b[[E", true, KEY, 4, 0, 0x3F},
    {"\x1b[17~", true, KEY, 5, 0, 0x40},
    {"\x1b[18~", true, KEY, 5, 0, 0x41},
    {"\x1b[19~", true, KEY, 5, 0, 0x42},
    {"\x1b[20~", true, KEY, 5, 0, 0x43},
    {"\x1b[21~", true, KEY, 5, 0, 0x44},
    {"\x1b[23~", true, KEY, 5, 0, 0x85},
    {"\x1b[24~", true, KEY, 5, 0, 0x86},
    // Sequences that are no key are swallowed whole.
    {"\x1b[99~y", true, GONE, 5, 0, 0},
    {"\x1b[200~", true, GONE, 6, 0, 0},
    {"\x1b[G", true, GONE, 3, 0, 0},
    {"\x1b[1\x03", true, GONE, 3, 0, 0},  // broken off: the Ctrl-C stays
    // Unfinished: wait for the rest, or swallow it when none comes.
    {"\x1b[", true, MORE, 0, 0, 0},
    {"\x1b[1;5", true, MORE, 0, 0, 0},
    {"\x1b[[", true, MORE, 0, 0, 0},
    {"\x1b[", false, GONE, 2, 0, 0},
    {"\x1b[1;5", false, GONE, 5, 0, 0},
    {"\x1b[" + std::string(40, '1'), true, GONE, 42, 0, 0},  // too long to be a key
};

TEST(KeyDecoder, TerminalBytesBecomeDosKeyCodes) {
  for (const KeyCase& c : KEY_CASES) {
    SCOPED_TRACE(testing::PrintToString(c.bytes) + (c.more_may_follow ? "" : " (nothing follows)"));
    const DecodedKey key =
        decode_key(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size(), c.more_may_follow);
    EXPECT_EQ(key.result, c.result);
    EXPECT_EQ(key.length, c.length);
    if (c.result == KEY) {
      EXPECT_EQ(key.code, c.code);
      EXPECT_EQ(key.scan_code, c.scan_code);
    }
  }
}

class KeyInput : public ::testing::Test {
 protected:
  void SetUp() override {
    test_support::start_fresh_run();
    ASSERT_EQ(pipe(pipe_fds_), 0);
  }
  void TearDown() override {
    test_support::start_fresh_run();
    close(pipe_fds_[0]);
    close_writer();
  }
  void send(const std::string& text) {
    ASSERT_EQ(write(pipe_fds_[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  void close_writer() {
    if (pipe_fds_[1] >= 0) close(pipe_fds_[1]);
    pipe_fds_[1] = -1;
  }
  int reader() const { return pipe_fds_[0]; }

 private:
  int pipe_fds_[2] = {-1, -1};
};

std::vector<int> read_keys(int count) {
  std::vector<int> keys;
  for (int i = 0; i < count; ++i) keys.push_back(read_key());
  return keys;
}

TEST_F(KeyInput, ScriptedKeysComeInOrderThenEscapeForEver) {
  set_scripted_keys(std::string("d\0H", 3));
  EXPECT_EQ(read_keys(5), (std::vector<int>{'d', 0, 'H', 27, 27}));
}

TEST_F(KeyInput, AStreamGivesOneKeyPerByteThenEscape) {
  send("Y\x1b[A\n\xff");
  close_writer();
  keys_from_stream(reader());
  EXPECT_EQ(read_keys(8), (std::vector<int>{'Y', 27, '[', 'A', 10, 0xFF, 27, 27}));
}

TEST_F(KeyInput, ATerminalGivesDecodedKeysAndALoneEscapeAfterItsDelay) {
  send("\x1b[Ax\x1bOP\r\x03\x1b");
  keys_from_terminal(reader());
  // The last ESC has nothing behind it while the terminal stays open.
  EXPECT_EQ(read_keys(8), (std::vector<int>{0, 0x48, 'x', 0, 0x3B, 13, 27, 27}));
  send("\x1b[99~n");
  close_writer();
  EXPECT_EQ(read_keys(3), (std::vector<int>{'n', 27, 27}));  // unknown swallowed; end gives ESC
}

// Ctrl-C is ESC from every source, but a scan code 3 (Ctrl-@ gives 0, 3)
// stays what it is.
TEST_F(KeyInput, CtrlCIsEscapeFromEverySourceButAScanCodeStaysItself) {
  const std::string keys("a\x03\0\x03\x03", 5);
  const std::vector<int> expected{'a', 27, 0, 3, 27};
  set_scripted_keys(keys);
  EXPECT_EQ(read_keys(5), expected) << "script";
  send(keys);
  keys_from_stream(reader());
  EXPECT_EQ(read_keys(5), expected) << "stream";
  send(keys);
  keys_from_terminal(reader());
  EXPECT_EQ(read_keys(5), expected) << "terminal";
}

}  // namespace
}  // namespace pinstall
