// The terminal's modes while the installer runs, and their restoration.
//
// Keys are read from a terminal in raw mode: no echo, no line editing,
// Ctrl-C as byte 3, no flow control. The terminal gets its modes back at
// every end: at the normal end (restore_terminal_modes, from
// console_finish) and on SIGTERM, SIGHUP and SIGQUIT, whose handler
// restores them with async-signal-safe calls and then lets the signal end
// the process as it would have.
#pragma once

#include <string_view>

namespace pinstall {

// Gives a terminal its usual picture state back: default colours,
// autowrap on, cursor visible.
inline constexpr std::string_view TERMINAL_RESTORE_SEQUENCE = "\x1b[0m\x1b[?7h\x1b[?25h";

// Saves the modes of the terminal on `input_fd` and makes it raw; false
// when it is no terminal.
bool enter_raw_mode(int input_fd);

// Installs the signal handlers; `output_fd` (or -1) is the terminal the
// picture is drawn on, which receives TERMINAL_RESTORE_SEQUENCE.
void install_restore_handlers(int output_fd);

// Puts back the saved modes and the default signal actions. Safe to call
// more than once.
void restore_terminal_modes();

}  // namespace pinstall
