// Standard output and standard error of the process, for the plain output that replaces the
// screen when standard output is not a terminal.
#pragma once

#include <string_view>

namespace pwk {

bool standard_output_is_terminal();
// Buffered in large blocks, each written when full or when some tens of milliseconds have
// passed since the last write. When the reader has gone (a closed pipe) the program ends at once.
void write_standard_output(std::string_view text);
// False when the reader has gone.
bool flush_standard_output();
// Unbuffered, for messages.
void write_standard_error(std::string_view text);

}  // namespace pwk
