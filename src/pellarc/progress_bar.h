// A one-line progress bar on standard error while files are extracted:
// drawn only when standard error is a terminal, redrawn at most ten times
// a second, and erased before any message and at the end.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace pellarc {

class ProgressBar {
 public:
  explicit ProgressBar(std::uint64_t total_bytes);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // `label` is shown as it is: it must be safe for a terminal.
  void start_entry(const std::string& label);
  void advance(std::uint64_t bytes);
  // Erases the bar so that a message can be written; it comes back with
  // the next drawing.
  void clear();

 private:
  void draw();

  bool active_;
  bool shown_ = false;
  std::uint64_t total_;
  std::uint64_t done_ = 0;
  std::string label_;
  std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace pellarc
