// Standard output and standard error of the process, for the plain output that replaces the
// screen when standard output is not a terminal.
#pragma once

#include <string>
#include <string_view>

namespace pwk {

bool standard_output_is_terminal();
// Puts /dev/null in place of a standard descriptor that is closed, so that no file the program
// opens takes its number; a closed standard output stays one that cannot be written.
void hold_standard_descriptors();

// How writing standard output went: written, the reader has gone (a closed pipe), or failed for
// another reason (output_failure_reason).
enum class OutputState { kWritten, kReaderGone, kFailed };

// Output is gathered into large blocks: a block is written when it is full, and what waits is
// written by flush_output_when_due once it has waited some tens of milliseconds, so that a
// reader sees each line soon when lines are rare.
OutputState write_standard_output(std::string_view text);
// Writes what waits, if it has waited long enough; cheap when nothing waits.
OutputState flush_output_when_due();
// Writes what waits now.
OutputState flush_standard_output();
// The host's words for the last failed write.
std::string output_failure_reason();
// Writes one message line to standard error, unbuffered, and the newline that ends it. Every
// byte of `line` that a terminal would take as a control, or that is no UTF-8, is written as a
// visible escape (visible_text), so that a name or a setting a message quotes cannot act on the
// terminal; a message of several lines is written a line at a time.
void write_error_line(std::string_view line);
// The same for a line of the program's own that holds nothing to escape, without taking any
// memory: the line that tells that memory has run out.
void write_own_error_line(std::string_view line);

}  // namespace pwk
