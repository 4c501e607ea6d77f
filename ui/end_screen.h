// The end screen: the closing line, the exit prompt and its arrows, until a key is pressed.
#pragma once

namespace pwk {

// The normal form says "No files found." when `nothing_found`; the aborted one says the search
// was ended.
[[noreturn]] void end_screen(bool normal, bool nothing_found);
[[noreturn]] inline void end_screen_normal(bool nothing_found) {
  end_screen(true, nothing_found);
}
[[noreturn]] inline void end_screen_aborted() {
  end_screen(false, false);
}
// Checks once for a key: ends the program when there is one, else waits 40 ms.
void poll_exit_key();

}  // namespace pwk
