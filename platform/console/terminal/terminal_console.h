// The terminal the program runs in, as the console: the screen model drawn with ncursesw, keys
// decoded to PC key codes, the terminal put back on every way out.
#pragma once

#include <memory>
#include <string>

#include "platform/console/console_backend.h"

namespace pwk {

// Opens the terminal on standard input and output. On failure returns null and sets `problem`
// to one line for the user (for example when the terminal cannot place the cursor).
std::unique_ptr<ConsoleBackend> open_terminal_console(std::string& problem);
// Puts the terminal's modes, colours and cursor back as they were found, leaving the last
// picture on it. Safe to call more than once.
void close_terminal_console();

}  // namespace pwk
