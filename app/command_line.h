// The command line: the file pattern, the keyword and the search drive.
#pragma once

#include "app/options.h"
#include "base/bounded_string.h"
#include "search/search_plan.h"

namespace pwk {

// What is wrong with a command line, as far as its parameters tell.
enum class CommandFault { kNone, kMissingSlash, kKeywordTooShort, kBadMask };

// A command line read: the search it asks for, and what is left to settle before it runs.
struct CommandLine {
  SearchRequest request;       // its drive, pattern and keyword; the exclusions are not its
  bool keyword_alone = false;  // "/KEYWORD" alone: the start drive, without the drive check
  bool keyword_asked = false;  // "//": the keyword is to be typed at the prompt
  CommandFault fault = CommandFault::kNone;  // the first thing wrong, in the order of the checks
};

// Interprets the three forms of parameters: the pattern with its drive, the keyword and its
// rule. The start drive is that of run_state's start_dir.
CommandLine read_command_line(const Parameters& parameters);

// How the search drive answered when it was tried at its root: it is the current drive now, at
// its root; or it cannot be reached; or it is not ready.
enum class DriveCheck { kReady, kUnreachable, kNotReady };
DriveCheck check_drive(const BoundedString<2>& drive_spec);

}  // namespace pwk
