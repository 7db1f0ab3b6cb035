// Every dialogue line and question goes through here: centred lines, the
// Y/N/ESC prompt, the running installed-bytes counter and the user's abort.
#pragma once

#include <cstdint>

namespace pinstall {

inline constexpr int LINE_WIDTH = 80;
inline constexpr int COUNTER_COLUMN = 32;
inline constexpr int KEY_ESCAPE = 27;
inline constexpr int KEY_BELL = 7;

void print_centered(const char* format, ...) __attribute__((format(printf, 1, 2)));
int read_yes_no_escape();  // 'Y', 'N' or 27
void show_installed_count(std::uint32_t entry_size, std::uint32_t produced);
[[noreturn]] void abort_by_user();

}  // namespace pinstall
