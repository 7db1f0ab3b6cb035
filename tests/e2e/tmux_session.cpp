/*
 * Drives a private tmux server through its command line. Each operation is one tmux run on this
 * session's socket with no configuration file, and a failing run throws. The constructor starts a
 * detached /bin/sh, pipes the pane's output into a recording file and waits for the prompt; the
 * destructor kills the server. Reading the pane means capturing it, as plain text or with SGR
 * colours parsed into cells. Polling repeats the capture, and the last plain text is kept for
 * failure messages.
 */
#include "tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "child_process.h"

namespace e2e {

namespace {

// Each poll runs one capture through tmux.
constexpr auto POLL_INTERVAL = std::chrono::milliseconds(25);
const char* const TMUX_PROGRAM = "tmux";  // found on the PATH

// getline drops each newline; a final line without one is kept, and no empty entry follows a
// trailing newline.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

std::string trimmed(std::string line) {
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// One SGR sequence's parameters applied to the current colours.
void apply_sgr(const std::string& parameters, int& foreground, int& background) {
  std::vector<int> codes;
  std::istringstream stream(parameters);
  // Empty fields read as 0, so ";31" resets and then sets red; an empty parameter string means a
  // single reset.
  for (std::string code; std::getline(stream, code, ';');) codes.push_back(code.empty() ? 0 : std::stoi(code));
  if (codes.empty()) codes.push_back(0);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const int code = codes[i];
    if (code == 0) {
      foreground = background = ANSI_DEFAULT;
    } else if (code >= 30 && code <= 37) {
      foreground = code - 30;
    } else if (code >= 90 && code <= 97) {
      // Bright colours map to 8..15: 93 gives 11, bright yellow.
      foreground = code - 90 + 8;
    } else if (code == 39) {
      foreground = ANSI_DEFAULT;
    } else if (code >= 40 && code <= 47) {
      background = code - 40;
    } else if (code >= 100 && code <= 107) {
      background = code - 100 + 8;
    } else if (code == 49) {
      background = ANSI_DEFAULT;
    } else if ((code == 38 || code == 48) && i + 2 < codes.size() && codes[i + 1] == 5) {
      (code == 38 ? foreground : background) = codes[i + 2];
      i += 2;
    }
  }
}

// The output of capture-pane -e -N: text with SGR sequences; the colours
// carry on from row to row.
PaneCells parse_coloured_capture(const std::string& capture, int rows) {
  PaneCells cells;
  int foreground = ANSI_DEFAULT, background = ANSI_DEFAULT;
  for (const std::string& line : split_lines(capture)) {
    std::vector<PaneCell> row;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        // A CSI ends at the first of these letters, and only 'm' changes colours. An unterminated
        // one ends parsing of that row.
        const std::size_t end = line.find_first_of("ABCDEFGHJKSTfmhl", i + 2);
        if (end == std::string::npos) break;
        if (line[end] == 'm') apply_sgr(line.substr(i + 2, end - i - 2), foreground, background);
        i = end + 1;
        continue;
      }
      const std::size_t length = utf8_length(static_cast<unsigned char>(line[i]));
      row.push_back({line.substr(i, length), foreground, background});
      i += length;
    }
    cells.push_back(row);
  }
  // Pads with empty rows, or cuts extra ones, so the result has exactly `rows` rows.
  cells.resize(static_cast<std::size_t>(rows));
  return cells;
}

std::string unique_socket_name() {
  static std::atomic<int> sessions{0};
  // The process id and a per-process counter keep sockets apart between parallel test processes
  // and between sessions in one process.
  return "tmux-" + std::to_string(getpid()) + "-" + std::to_string(++sessions);
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds deadline) {
  const auto give_up = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (condition()) return true;
    // The condition is tested before the clock, so it is checked at least once, and once more
    // after a sleep that crosses the deadline.
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(POLL_INTERVAL);
  }
}

std::string row_of(const PaneText& text, int row) {
  return row >= 1 && static_cast<std::size_t>(row) <= text.size() ? text[static_cast<std::size_t>(row - 1)] : "";
}

TmuxSession::TmuxSession(const std::filesystem::path& directory, int columns, int rows)
    : socket_(directory / unique_socket_name()), recording_(directory / "pane-output"), columns_(columns), rows_(rows) {
  tmux({"new-session", "-d", "-x", std::to_string(columns), "-y", std::to_string(rows), "-c", directory.string(),
        "env", "PS1=e2e$ ", "/bin/sh"});
  // Started before anything is typed, so the recording holds all the
  // programs write.
  tmux({"pipe-pane", "exec cat > '" + recording_.string() + "'"});
  // Keys typed before the shell reads them would be echoed ahead of its prompt.
  if (!wait_for_row(1, "e2e$")) throw std::runtime_error("the shell in the pane did not start; " + last_seen());
}

TmuxSession::~TmuxSession() {
  try {
    // A destructor must not throw, so a failing kill-server is ignored.
    tmux({"kill-server"});
  } catch (...) {
  }
}

std::string TmuxSession::tmux(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"tmux", "-S", socket_.string(), "-f", "/dev/null"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  const ChildRun run = run_child(TMUX_PROGRAM, command);
  // Any non-zero exit throws, naming the subcommand and quoting tmux's standard error.
  if (run.status != 0) throw std::runtime_error("tmux " + arguments.front() + " failed: " + run.errors);
  return run.output;
}

// -l sends the text literally, so "Enter" types five letters.
void TmuxSession::type(std::string_view text) { tmux({"send-keys", "-l", std::string(text)}); }

void TmuxSession::press(std::string_view key) { tmux({"send-keys", std::string(key)}); }

void TmuxSession::run(std::string_view command_line) {
  type(command_line);
  press("Enter");
}

PaneText TmuxSession::text() {
  // The rows are trimmed and then padded or cut to rows_, so indices match the pane's rows.
  PaneText lines = split_lines(tmux({"capture-pane", "-p"}));
  for (std::string& line : lines) line = trimmed(line);
  lines.resize(static_cast<std::size_t>(rows_));
  // Kept for last_seen, so a failure message shows the latest poll.
  last_text_ = lines;
  return lines;
}

// -e adds SGR sequences and -N keeps trailing spaces.
PaneCells TmuxSession::cells() { return parse_coloured_capture(tmux({"capture-pane", "-p", "-e", "-N"}), rows_); }

std::string TmuxSession::query(std::string_view format) {
  std::string answer = tmux({"display-message", "-p", std::string(format)});
  while (!answer.empty() && answer.back() == '\n') answer.pop_back();
  return answer;
}

std::string TmuxSession::recording() const {
  // Read whole, in binary; a file that cannot be opened gives an empty string.
  std::ifstream file(recording_, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string TmuxSession::recording_once(const std::function<bool(const std::string&)>& ready,
                                        std::chrono::seconds deadline) const {
  std::string bytes;
  // bytes is reassigned on each poll, so after the deadline it holds the last read even though
  // ready never held.
  wait_until([&] { return ready(bytes = recording()); }, deadline);
  return bytes;
}

bool TmuxSession::wait_for(const std::function<bool(const PaneText&)>& ready, std::chrono::seconds deadline) {
  return wait_until([&] { return ready(text()); }, deadline);
}

bool TmuxSession::wait_for_row(int row, std::string_view expected) {
  return wait_for([&](const PaneText& text) { return row_of(text, row) == trimmed(std::string(expected)); });
}

std::string TmuxSession::last_seen() const {
  std::string picture = "the pane showed:\n";
  for (std::size_t row = 0; row < last_text_.size(); ++row)
    picture += (row < 9 ? " " : "") + std::to_string(row + 1) + "|" + last_text_[row] + "\n";
  return picture;
}

}  // namespace e2e
