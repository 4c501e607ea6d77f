// What the terminal's terminfo entry says, kept apart from the curses screen code.
#pragma once

#include <string>

namespace pwk {

// Why the terminal named by TERM cannot show the console (one line for the user), or empty
// when it can place the cursor.
std::string terminal_refusal(int fd);
// After newterm: the alternate screen the terminal is switched to at the first output is left
// again at once, and curses is kept from using it, so the picture stays when the program ends.
void stay_on_normal_screen();
// The bytes that put attributes, colours, cursor keys and cursor visibility back to normal.
std::string terminal_reset_bytes();
// The bytes that place the cursor at the 0-based row and column.
std::string cursor_address_bytes(int row, int column);

}  // namespace pwk
