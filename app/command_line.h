// The command line: the file pattern, the keyword and the search drive.
#pragma once

#include "app/bounded_string.h"

namespace pwk {

void read_command_line();
void select_drive(BoundedString<255>& file_spec, bool with_keyword);
void check_drive();

}  // namespace pwk
