// The common way out: every screen that ends the program, and the run control, leave through
// here.
#pragma once

namespace pwk {

// Makes the start drive and its directory current again; a failure is ignored.
void restore_start_dir();
// Puts the normal cursor and the Ctrl-Break flag back and ends the program: exit code 0 on the
// screen, and in plain output the status of plain_exit_status.
[[noreturn]] void restore_and_exit();
// The exit status of a plain run that ends now: 2 when the command line or the drive was
// refused or the output could not be written, else 1 when nothing was listed and 0 when
// something was.
int plain_exit_status();

}  // namespace pwk
