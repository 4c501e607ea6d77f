// The command line: the file pattern, the keyword and the search drive.
#pragma once

#include "base/bounded_string.h"
#include "search/walk.h"

namespace pwk {

// Settles the file pattern, the keyword and the drive, draws the screens and runs the search;
// gives how the search ended. Ends the program through a dialog on bad parameters or a
// refused drive.
SearchEnd read_command_line();
void select_drive(FileSpec& file_spec, bool with_keyword);
void check_drive();

}  // namespace pwk
