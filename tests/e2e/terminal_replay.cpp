/*
 * Replays a byte recording through a small grid of cells, one UTF-8 glyph per cell, and records
 * the text that one row held over time. row_history splits the bytes into escape sequences, single
 * control bytes and glyphs, and hands each to ReplayedTerminal. ReplayedTerminal keeps a 1-based
 * cursor, the autowrap mode and a pending wrap. Before a control byte or an escape sequence that
 * follows written text, the watched row's text is captured, and an unchanged repeat is dropped.
 */
#include "terminal_replay.h"

#include <algorithm>
#include <cstdlib>

namespace e2e {

namespace {

constexpr char ESC = '\x1b';
constexpr char BEL = '\a';
constexpr int AUTOWRAP_MODE = 7;

// Every cursor move is clamped into the grid, so cell() indexes without checks. Rows shift only
// through line_feed on the bottom row.
class ReplayedTerminal {
 public:
  ReplayedTerminal(int columns, int rows)
      : columns_(columns),
        rows_(rows),
        cells_(static_cast<std::size_t>(rows), std::vector<std::string>(static_cast<std::size_t>(columns), " ")) {}

  void write_glyph(std::string glyph) {
    if (wrap_pending_) {
      column_ = 1;
      line_feed();
      wrap_pending_ = false;
    }
    cell(column_, row_) = std::move(glyph);
    if (column_ < columns_) {
      ++column_;
    } else {
      // A glyph in the last column leaves the cursor there. With autowrap on, it sets a pending
      // wrap that the next glyph carries out, so text exactly as wide as the screen does not
      // scroll it. With autowrap off, later glyphs overwrite the last column.
      wrap_pending_ = autowrap_;
    }
  }

  void control(char byte) {
    // Any control byte or CSI sequence cancels a pending wrap: after a full-width line and a CR,
    // the next glyph lands at column 1 of the same row, not on the next row.
    wrap_pending_ = false;
    if (byte == '\r') column_ = 1;
    if (byte == '\n') line_feed();
    if (byte == '\b' && column_ > 1) --column_;
    // Tab stops fall every 8 columns, capped at the last column: from column 5, (4/8)*8+9 = 9;
    // from column 9, 17. Any other control byte (BEL, DEL, ...) changes nothing.
    if (byte == '\t') column_ = std::min(columns_, (column_ - 1) / 8 * 8 + 9);
  }

  // A CSI sequence: its parameter bytes and its final byte.
  void control_sequence(std::string_view parameters, char final_byte) {
    wrap_pending_ = false;
    // A leading '?' marks a private mode, as in ESC [ ? 7 h; it is stripped so the number parses.
    const bool private_mode = !parameters.empty() && parameters.front() == '?';
    if (private_mode) parameters.remove_prefix(1);
    // A missing or zero first parameter reads as 0 here; the relative moves below treat 0 as 1.
    const int first = parameter(parameters, 0, 0);
    switch (final_byte) {
      case 'H':
      case 'f':
        // Row comes first, then column, each defaulting to 1 and clamped: ESC [ 30 ; 100 H on 80 x
        // 25 goes to row 25, column 80.
        row_ = std::clamp(parameter(parameters, 0, 1), 1, rows_);
        column_ = std::clamp(parameter(parameters, 1, 1), 1, columns_);
        break;
      case 'A': row_ = std::max(1, row_ - std::max(1, first)); break;
      case 'B': row_ = std::min(rows_, row_ + std::max(1, first)); break;
      case 'C': column_ = std::min(columns_, column_ + std::max(1, first)); break;
      case 'D': column_ = std::max(1, column_ - std::max(1, first)); break;
      case 'G': column_ = std::clamp(first, 1, columns_); break;
      case 'J': erase_display(first); break;
      // Mode 0 erases from the cursor to the line's end, 1 from its start to the cursor, and 2 or
      // any other mode the whole line.
      case 'K': erase_line(row_, first == 0 ? column_ : 1, first == 1 ? column_ : columns_); break;
      case 'h':
      case 'l':
        // Only private mode 7 (autowrap) is followed; every other mode is ignored.
        if (private_mode && first == AUTOWRAP_MODE) autowrap_ = final_byte == 'h';
        break;
      default: break;
    }
  }

  // row is 1-based and must lie within 1..rows.
  std::string row_text(int row) const {
    std::string text;
    for (const std::string& glyph : cells_[static_cast<std::size_t>(row - 1)]) text += glyph;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }

 private:
  std::string& cell(int column, int row) {
    return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
  }

  // Skips `index` semicolon-separated fields. A missing field, or one atoi reads as 0 (empty or
  // not a number), yields fallback: for "5;12", index 1 gives 12 and index 2 gives fallback.
  static int parameter(std::string_view parameters, int index, int fallback) {
    for (int skipped = 0; skipped < index; ++skipped) {
      const std::size_t separator = parameters.find(';');
      if (separator == std::string_view::npos) return fallback;
      parameters.remove_prefix(separator + 1);
    }
    const int value = std::atoi(std::string(parameters.substr(0, parameters.find(';'))).c_str());
    return value == 0 ? fallback : value;
  }

  // On the bottom row this scrolls: the top row is dropped and a blank one appended. The cursor
  // stays put, and each row index then holds the text from the row below.
  void line_feed() {
    if (row_ < rows_) {
      ++row_;
      return;
    }
    cells_.erase(cells_.begin());
    cells_.emplace_back(static_cast<std::size_t>(columns_), " ");
  }

  void erase_line(int row, int from, int to) {
    for (int column = from; column <= to; ++column) cell(column, row) = " ";
  }

  // Mode 0 clears from the cursor to the screen's end, 1 from its start to the cursor, and 2 or
  // any other mode everything. For mode 0 on the bottom row, top exceeds bottom and no whole row
  // is cleared.
  void erase_display(int mode) {
    const int top = mode == 0 ? row_ + 1 : 1;
    const int bottom = mode == 1 ? row_ - 1 : rows_;
    if (mode == 0) erase_line(row_, column_, columns_);
    if (mode == 1) erase_line(row_, 1, column_);
    for (int row = top; row <= bottom; ++row) erase_line(row, 1, columns_);
  }

  int columns_, rows_;
  std::vector<std::vector<std::string>> cells_;
  int column_ = 1, row_ = 1;
  bool autowrap_ = true;
  bool wrap_pending_ = false;
};

// A stray continuation byte (0x80 to 0xBF) counts as one byte, so it becomes a glyph of its own.
std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// The length of the escape sequence at `at` (which holds ESC).
std::size_t escape_length(std::string_view bytes, std::size_t at) {
  // A lone ESC at the very end is taken whole.
  if (at + 1 >= bytes.size()) return bytes.size() - at;
  const char kind = bytes[at + 1];
  if (kind == '[') {
    // A CSI runs to its first byte in 0x40..0x7E, its final byte; if it is cut short, it takes the
    // rest.
    std::size_t end = at + 2;
    while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
    return std::min(end + 1, bytes.size()) - at;
  }
  if (kind == ']') {  // an operating system command, ended by BEL or ESC backslash
    // An OSC runs to a BEL or to an ESC that has a byte after it, which is taken as the backslash.
    // The length includes the terminator.
    std::size_t end = at + 2;
    while (end < bytes.size() && bytes[end] != BEL && !(bytes[end] == ESC && end + 1 < bytes.size())) ++end;
    if (end < bytes.size() && bytes[end] == ESC) ++end;
    return std::min(end + 1, bytes.size()) - at;
  }
  // Character set and line attribute selections take one byte more.
  if (kind == '(' || kind == ')' || kind == '#') return std::min<std::size_t>(3, bytes.size() - at);
  return 2;
}

}  // namespace

std::vector<std::string> row_history(std::string_view recording, int row, int columns, int rows) {
  ReplayedTerminal terminal(columns, rows);
  std::vector<std::string> history;
  bool text_written = false;
  // text_written lets a snapshot happen only when glyphs were written since the last one, so runs
  // of cursor moves add nothing.
  const auto snapshot = [&] {
    if (!text_written) return;
    text_written = false;
    const std::string text = terminal.row_text(row);
    if (history.empty() || history.back() != text) history.push_back(text);
  };
  for (std::size_t at = 0; at < recording.size();) {
    const auto byte = static_cast<unsigned char>(recording[at]);
    if (byte == ESC) {
      snapshot();
      const std::size_t length = escape_length(recording, at);
      // Only CSI sequences reach the terminal: the bytes between '[' and the final byte are the
      // parameters. A lone "ESC [" has no final byte and is skipped.
      if (length >= 3 && recording[at + 1] == '[')
        terminal.control_sequence(recording.substr(at + 2, length - 3), recording[at + length - 1]);
      at += length;
    } else if (byte < 0x20 || byte == 0x7F) {
      snapshot();
      terminal.control(static_cast<char>(byte));
      ++at;
    } else {
      // A lead byte whose sequence runs past the end takes only the bytes that remain.
      const std::size_t length = std::min(utf8_length(byte), recording.size() - at);
      terminal.write_glyph(std::string(recording.substr(at, length)));
      text_written = true;
      at += length;
    }
  }
  // Text written after the last control byte or sequence gets its snapshot here.
  snapshot();
  return history;
}

}  // namespace e2e
