// The key sources behind read_key.
#include "platform/key_input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/key_decoder.h"

namespace pinstall {

namespace {

// How long the rest of an escape sequence may take before a lone ESC is
// the Escape key.
constexpr int ESCAPE_DELAY_MS = 50;
constexpr int WAIT_FOR_EVER = -1;
constexpr int CTRL_C = 3;

enum class KeySource { script, terminal, stream };

KeySource source = KeySource::script;
std::string script;  // test support only
std::size_t script_position = 0;
int input_fd = -1;
bool input_ended = false;
int pending_scan_code = -1;  // the second half of an extended key
bool scan_code_follows = false;  // a script or stream just gave a 0

// Bytes read but not yet taken as keys.
std::uint8_t pending[64];
std::size_t pending_count = 0;
std::size_t pending_start = 0;  // stream source: next byte to give

void start_source(KeySource new_source, int fd) {
  source = new_source;
  input_fd = fd;
  input_ended = false;
  pending_scan_code = -1;
  scan_code_follows = false;
  pending_count = 0;
  pending_start = 0;
}

// Reads what is there into `pending`, waiting at most `timeout_ms`;
// false when nothing came (the input's end and errors end it for good).
bool read_more(int timeout_ms) {
  if (input_ended) return false;
  if (timeout_ms != WAIT_FOR_EVER) {
    struct pollfd waiting = {input_fd, POLLIN, 0};
    int ready;
    do ready = poll(&waiting, 1, timeout_ms);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
  }
  ssize_t got;
  do got = read(input_fd, pending + pending_count, sizeof pending - pending_count);
  while (got < 0 && errno == EINTR);
  if (got <= 0) {
    input_ended = true;
    return false;
  }
  pending_count += static_cast<std::size_t>(got);
  return true;
}

void take_pending(std::size_t count) {
  std::memmove(pending, pending + count, pending_count - count);
  pending_count -= count;
}

int next_terminal_key() {
  for (;;) {
    if (pending_count == 0 && !read_more(WAIT_FOR_EVER)) return ESCAPE_KEY;
    DecodedKey key = decode_key(pending, pending_count, true);
    if (key.result == KeyDecodeResult::need_more) {
      if (read_more(ESCAPE_DELAY_MS)) continue;
      key = decode_key(pending, pending_count, false);
    }
    take_pending(key.length);
    if (key.result != KeyDecodeResult::key) continue;
    if (key.code == 0) pending_scan_code = key.scan_code;
    return key.code;
  }
}

int next_stream_key() {
  if (pending_start == pending_count) {
    pending_start = 0;
    pending_count = 0;
    if (!read_more(WAIT_FOR_EVER)) return ESCAPE_KEY;
  }
  return pending[pending_start++];
}

int next_source_key() {
  switch (source) {
    case KeySource::terminal:
      return next_terminal_key();
    case KeySource::stream:
      return next_stream_key();
    case KeySource::script:
      break;
  }
  if (script_position < script.size()) return static_cast<std::uint8_t>(script[script_position++]);
  return ESCAPE_KEY;
}

}  // namespace

void keys_from_script(std::string_view keys) {
  start_source(KeySource::script, -1);
  script.assign(keys);
  script_position = 0;
}

void keys_from_terminal(int fd) { start_source(KeySource::terminal, fd); }

void keys_from_stream(int fd) { start_source(KeySource::stream, fd); }

int next_key() {
  if (pending_scan_code >= 0) {
    const int scan_code = pending_scan_code;
    pending_scan_code = -1;
    return scan_code;
  }
  const int code = next_source_key();
  // From a script or a stream the byte after a 0 is a scan code, which is
  // never a Ctrl-C.
  const bool is_scan_code = scan_code_follows;
  scan_code_follows = code == 0 && !is_scan_code && pending_scan_code < 0;
  // Ctrl-C means "stop" to whoever presses it: every prompt takes it as ESC.
  return (code == CTRL_C && !is_scan_code) ? ESCAPE_KEY : code;
}

}  // namespace pinstall
