/*
 * Draws the extraction progress bar on standard error with a carriage return and erase-line
 * escape, so each drawing overwrites the last. start_entry and advance update the label and byte
 * count and ask draw to redraw. draw does so only on a terminal and at most once per
 * REDRAW_INTERVAL. clear erases a shown bar, and the destructor calls it.
 */
#include "pellarc/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace pellarc {
namespace {

constexpr int BAR_WIDTH = 30;
constexpr auto REDRAW_INTERVAL = std::chrono::milliseconds(100);

}  // namespace

// Whether stderr is a terminal is decided once; when it is not, draw and clear do nothing.
ProgressBar::ProgressBar(std::uint64_t total_bytes)
    : active_(isatty(STDERR_FILENO) == 1), total_(total_bytes) {}

ProgressBar::~ProgressBar() { clear(); }

void ProgressBar::start_entry(const std::string& label) {
  label_ = label;
  last_draw_ = {};  // a new name is shown at once
  draw();
}

void ProgressBar::advance(std::uint64_t bytes) {
  done_ += bytes;
  draw();
}

void ProgressBar::clear() {
  if (!active_ || !shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

void ProgressBar::draw() {
  if (!active_) return;
  const auto now = std::chrono::steady_clock::now();
  // Calls within 100 ms of the last drawing are dropped, so the bar can lag behind done_ until a
  // later call.
  if (now - last_draw_ < REDRAW_INTERVAL) return;
  last_draw_ = now;
  // The total comes from the archive and may be wrong: never past 100%.
  const std::uint64_t percent = total_ == 0 ? 100 : std::min<std::uint64_t>(100, done_ * 100 / total_);
  // At 57%, 57 * 30 / 100 = 17 '#' are printed from the 30-character string, then 13 spaces.
  const int filled = static_cast<int>(percent) * BAR_WIDTH / 100;
  std::fprintf(stderr, "\r\033[K%3d%% [%.*s%*s] %s", static_cast<int>(percent), filled,
               "##############################", BAR_WIDTH - filled, "", label_.c_str());
  std::fflush(stderr);
  shown_ = true;
}

}  // namespace pellarc
