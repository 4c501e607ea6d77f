// The common way out: every screen that ends the program, and the run control, leave through
// here.
#pragma once

namespace pwk {

// Makes the start drive and its directory current again; a failure is ignored.
void restore_start_dir();
// Puts the normal cursor and the Ctrl-Break flag back and ends the program with exit code 0.
[[noreturn]] void restore_and_exit();

}  // namespace pwk
