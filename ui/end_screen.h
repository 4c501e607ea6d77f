// The end screen: the closing line, the exit prompt and its arrows, until a key is pressed.
#pragma once

namespace pwk {

[[noreturn]] void end_screen(bool normal);
[[noreturn]] inline void end_screen_normal() {
  end_screen(true);
}
[[noreturn]] inline void end_screen_aborted() {
  end_screen(false);
}
// Checks once for a key: ends the program when there is one, else waits 40 ms.
void poll_exit_key();

}  // namespace pwk
