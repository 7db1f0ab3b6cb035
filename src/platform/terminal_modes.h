// The terminal's modes while the installer runs, and their restoration.
//
// Keys are read from a terminal in raw mode: no echo, no line editing,
// Ctrl-C as byte 3, no flow control. The terminal gets its modes back at
// every end: at the normal end (restore_terminal_modes, from
// console_finish) and on SIGHUP, SIGINT, SIGQUIT and SIGTERM, whose handler
// (termination_signals.h) restores them with async-signal-safe calls and
// then lets the signal end the process as it would have.
#pragma once

#include <string_view>

namespace pinstall {

// Gives a terminal its usual picture state back: default colours,
// autowrap on, cursor visible.
inline constexpr std::string_view TERMINAL_RESTORE_SEQUENCE = "\x1b[0m\x1b[?7h\x1b[?25h";

// Saves the modes of the terminal on `input_fd` and makes it raw; false
// when it is no terminal.
bool enter_raw_mode(int input_fd);

// `output_fd` (or -1) is the terminal the picture is drawn on, which a
// terminating signal leaves with TERMINAL_RESTORE_SEQUENCE.
void set_picture_terminal(int output_fd);

// Puts back the saved modes. Safe to call more than once.
void restore_terminal_modes();

// The same from a signal handler, with the picture's terminal given its
// usual state too: async-signal-safe calls only.
void restore_terminal_in_signal_handler();

}  // namespace pinstall
