// Puts the terminal back when a signal ends the program, and notes when it was resized.
#pragma once

#include <termios.h>

#include <string_view>

namespace pwk {

// From now on a fatal signal (SIGTERM, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT)
// writes the reset bytes to `fd`, puts back `modes` and then takes its usual course; SIGHUP does
// the same and ends the program with exit code 0.
void arm_terminal_signals(int fd, const termios& modes);
// The bytes written on such a signal (at most 255 are kept).
void set_signal_reset_bytes(std::string_view bytes);
// Puts the signal handling back as it was before arming.
void disarm_terminal_signals();
// True once after each SIGWINCH since the last call.
bool take_resize();

}  // namespace pwk
