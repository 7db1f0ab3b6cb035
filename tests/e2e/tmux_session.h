// A real terminal for end-to-end tests: a private tmux server (its own
// socket, no configuration) with one pane running a plain shell. Tests type
// into it, read its rows and their colours, ask tmux about the pane's modes,
// and read a recording of every byte written to the pane. The server is
// killed when the session ends.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Colours as the terminal knows them (ANSI numbers, 8 to 15 the bright
// ones); the terminal's default colour is ANSI_DEFAULT.
enum AnsiColour : int {
  ANSI_DEFAULT = -1,
  ANSI_BLACK = 0,
  ANSI_RED = 1,
  ANSI_BLUE = 4,
  ANSI_GREY = 7,
  ANSI_BRIGHT_YELLOW = 11,
  ANSI_BRIGHT_WHITE = 15,
};

struct PaneCell {
  std::string glyph;  // UTF-8; a blank for a cell nothing was written to
  int foreground = ANSI_DEFAULT;
  int background = ANSI_DEFAULT;
};

// The pane's rows, row 1 first, each `columns` cells wide.
using PaneCells = std::vector<std::vector<PaneCell>>;
// The pane's rows as text, row 1 first, trailing blanks removed.
using PaneText = std::vector<std::string>;

// Long enough for a loaded machine running the sanitizer build; a healthy
// run meets every screen state within a fraction of it.
inline constexpr std::chrono::seconds SCREEN_DEADLINE{20};

// Polls `condition` until it holds or the deadline passes.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds deadline = SCREEN_DEADLINE);

class TmuxSession {
 public:
  // The pane is `columns` x `rows` and its shell (prompt "e2e$ ") starts in
  // `directory`, where the recording of the pane's output is kept too.
  // Returns once the shell shows its prompt.
  TmuxSession(const std::filesystem::path& directory, int columns = 80, int rows = 25);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Typed as it stands (no key names).
  void type(std::string_view text);
  // tmux key names: Enter, Escape, Space, Up, F1, C-c ...
  void press(std::string_view key);
  // Types a command line and Enter.
  void run(std::string_view command_line);

  PaneText text();
  PaneCells cells();
  // A tmux format about the pane, e.g. "#{cursor_flag}".
  std::string query(std::string_view format);
  int columns() const { return columns_; }
  // Every byte written to the pane since the session started.
  std::string recording() const;
  // The recording once `ready` holds of it, else as it stands at the
  // deadline: tmux hands the pane's output on to the recording after it
  // has shown it, so a screen the pane shows may not be recorded yet.
  std::string recording_once(const std::function<bool(const std::string&)>& ready,
                             std::chrono::seconds deadline = SCREEN_DEADLINE) const;

  // Polls the pane's text until `ready` holds; false at the deadline.
  bool wait_for(const std::function<bool(const PaneText&)>& ready, std::chrono::seconds deadline = SCREEN_DEADLINE);
  // Polls until the row (1-based) reads `expected` (trailing blanks ignored).
  bool wait_for_row(int row, std::string_view expected);
  // The text last seen, rows numbered, for failure messages.
  std::string last_seen() const;

 private:
  std::string tmux(const std::vector<std::string>& arguments);

  std::filesystem::path socket_;
  std::filesystem::path recording_;
  int columns_, rows_;
  PaneText last_text_;
};

// Row `row` (1-based) of a pane's text, empty when the pane has no such row.
std::string row_of(const PaneText& text, int row);

}  // namespace e2e
