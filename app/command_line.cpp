// The command line: the three forms of parameters, the keyword rule, the drive and its check.
#include "app/command_line.h"

#include <string>

#include "base/run_state.h"
#include "platform/dos/dos.h"
#include "platform/dos/dos_path.h"
#include "platform/shared/cp437.h"

namespace pwk {
namespace {

// A keyword of two slashes asks for the keyword on screen; any other shorter than two
// characters is refused.
void apply_keyword_rule(CommandLine& command) {
  if (command.request.keyword == "/") {
    command.keyword_asked = true;
  } else if (host_characters(command.request.keyword) < 2) {
    command.fault = CommandFault::kKeywordTooShort;
  }
}

// In a file pattern a "/" separates the folders as a "\" does, as DOS takes it in paths.
void take_slashes_as_separators(FileSpec& file_spec) {
  for (std::size_t i = 0; i < file_spec.size(); ++i) {
    if (file_spec[i] == '/') file_spec[i] = '\\';
  }
}

BoundedString<2> start_drive() {
  return BoundedString<2>(run_state.start_dir.view().substr(0, 2));
}

// The drive of the pattern, or the start drive; the pattern from the root of it. A pattern that
// names no mask is refused without a keyword, and searches every file with one.
void select_drive(CommandLine& command, bool with_keyword) {
  FileSpec& file_spec = command.request.file_spec;
  BoundedString<2>& drive_spec = command.request.drive_spec;
  take_slashes_as_separators(file_spec);
  const std::size_t colon = file_spec.view().find(':');
  if (colon != std::string_view::npos) {
    // With nothing before the colon the drive is "::", which names no drive and so is
    // refused by the drive check.
    drive_spec.assign(colon == 0 ? "::" : file_spec.view().substr(colon - 1, 1));
    if (colon != 0) drive_spec.append(':');
    file_spec.erase(0, 2);
  } else {
    drive_spec = start_drive();
  }
  if (file_spec.empty() || file_spec[0] != '\\') {
    std::string rooted(1, '\\');
    rooted += file_spec.view();
    file_spec.assign(first_host_characters(rooted, 255));
  }
  if (file_spec == "\\") {
    if (!with_keyword) command.fault = CommandFault::kBadMask;
    file_spec.assign("\\*.*");
  }
}

// A parameter's first `count` characters, as the user sees them.
std::string first_characters(const Parameters& parameters, int parameter, std::size_t count) {
  return std::string(first_host_characters(parameters.text(parameter), count));
}

}  // namespace

CommandLine read_command_line(const Parameters& parameters) {
  CommandLine command;
  SearchRequest& request = command.request;
  request.file_spec.assign(first_characters(parameters, 1, 255));
  const bool keyword_first = !request.file_spec.empty() && request.file_spec[0] == '/';
  if (parameters.count() == 1 && !keyword_first) {
    select_drive(command, false);
  } else if (parameters.count() == 1) {
    command.keyword_alone = true;
    request.file_spec.assign("\\*.*");
    request.drive_spec = start_drive();
    request.keyword.assign(first_characters(parameters, 1, 16));
    request.keyword.erase(0, 1);
    apply_keyword_rule(command);
  } else {
    request.keyword.assign(first_characters(parameters, 2, 16));
    if (request.keyword.empty() || request.keyword[0] != '/') {
      command.fault = CommandFault::kMissingSlash;
      return command;
    }
    request.keyword.erase(0, 1);
    apply_keyword_rule(command);
    if (command.fault == CommandFault::kNone) select_drive(command, true);
  }
  return command;
}

DriveCheck check_drive(const BoundedString<2>& drive_spec) {
  const std::string root = std::string(drive_spec.view()) + "\\";
  if (!set_dir_on_drive(root)) {
    return get_extended_error() == kErrorPathNotFound ? DriveCheck::kUnreachable
                                                      : DriveCheck::kNotReady;
  }
  change_dir(root);
  return DriveCheck::kReady;
}

}  // namespace pwk
