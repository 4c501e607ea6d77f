// The plain front end: the command line's refusals and the drive's faults as lines on standard
// error, hits to standard output as host paths, and the exit status.
#include "app/plain_output.h"

#include <new>
#include <string>

#include "app/command_line.h"
#include "app/options.h"
#include "base/run_state.h"
#include "platform/dos/dos_path.h"
#include "search/walk.h"
#include "ui/dialog_catalogue.h"
#include "ui/dialog_text.h"
#include "ui/way_out.h"

namespace pwk {
namespace {

// For an error that says the process ran out of what the host lets it have, the host's words.
std::string_view limit_reached(uint16_t error) {
  switch (error) {
    case kErrorTooManyOpenFiles:
      return "Too many open files";
    case kErrorInsufficientMemory:
      return "Cannot allocate memory";
    default:
      return {};
  }
}

// The host's words for a denial or a lock.
std::string_view denial(uint16_t error) {
  switch (error) {
    case kErrorSharingViolation:
      return "Device or resource busy";
    case kErrorLockViolation:
      return "Resource temporarily unavailable";
    default:
      return "Permission denied";
  }
}

// Every line on standard error begins with the program's name.
void tell(std::string_view message) {
  write_error_line("pwk: " + std::string(message));
}

// The line of a dialog about the search drive: its sentences, then what the host says of the
// drive.
std::string drive_dialog_line(DriveCheck check, const BoundedString<2>& drive_spec) {
  const Dialog& dialog =
      check == DriveCheck::kUnreachable ? drive_unreachable_dialog : media_not_ready_dialog;
  std::string line = dialog_sentences(dialog, drive_spec);
  const std::string fault = drive_fault(drive_spec[0]);
  if (!fault.empty()) line += " " + fault;
  return line;
}

const Dialog& dialog_of(CommandFault fault) {
  switch (fault) {
    case CommandFault::kMissingSlash:
      return missing_slash_dialog;
    case CommandFault::kKeywordTooShort:
      return keyword_too_short_dialog;
    case CommandFault::kBadMask:
    case CommandFault::kNone:
      break;
  }
  return bad_mask_dialog;
}

// A keyword alone searches the start drive without the drive check. A start drive that the
// host cannot read is told of as the check would tell of it, so that an empty listing is not
// taken for a drive without the keyword; the search runs all the same.
void tell_unreadable_start_drive(const BoundedString<2>& drive_spec) {
  if (drive_fault(drive_spec[0]).empty()) return;
  FoundEntry root;
  const std::string root_files = std::string(drive_spec.view()) + "\\*.*";
  const bool unreachable = find_first(root_files, kDirectory, root) == kErrorPathNotFound;
  tell(drive_dialog_line(unreachable ? DriveCheck::kUnreachable : DriveCheck::kNotReady,
                         drive_spec));
}

// The program's sequence without a screen: what is refused is told in one line and gives
// status 2; the search runs as on the screen, to its end.
int plain_main(PlainOutput& output) {
  const Parameters parameters = read_options();
  if (parameters.count() == 0) {
    const std::string rows = dialog_rows(usage_screen);
    for (std::size_t at = 0, end; at < rows.size(); at = end + 1) {
      end = rows.find('\n', at);
      write_error_line(std::string_view(rows).substr(at, end - at));
    }
    return 2;
  }
  apply_options(parameters);
  run_state.start_dir.assign(get_current_dir());
  const ExclusionList exclusions = load_exclusions();
  CommandLine command = read_command_line(parameters);
  SearchRequest& request = command.request;
  if (command.fault != CommandFault::kNone) {
    tell(dialog_sentences(dialog_of(command.fault)));
    return 2;
  }
  if (command.keyword_asked) {
    tell("The search string prompt needs a terminal: put the keyword after the slash.");
    return 2;
  }
  if (command.keyword_alone) {
    tell_unreadable_start_drive(request.drive_spec);
  } else if (const DriveCheck check = check_drive(request.drive_spec);
             check != DriveCheck::kReady) {
    tell(drive_dialog_line(check, request.drive_spec));
    restore_start_dir();
    return 2;
  }
  request.exclusions = exclusions;
  PlainSink sink(output, request.drive_spec, parameters.nul_after_path, parameters.no_messages);
  run_search(request, sink);
  restore_start_dir();
  return sink.exit_status();
}

}  // namespace

void PlainOutput::take(OutputState state) {
  switch (state) {
    case OutputState::kWritten:
      return;
    case OutputState::kReaderGone:
      reader_gone_ = true;
      return;
    case OutputState::kFailed:
      if (!failed_) tell("cannot write to standard output: " + output_failure_reason());
      failed_ = true;
      return;
  }
}

int PlainOutput::finish(int code) {
  if (ended()) return code;
  take(flush_standard_output());
  return failed_ ? 2 : code;
}

bool PlainSink::file_found(const ReportedFile& file) {
  if (output_.ended()) return false;
  anything_found_ = true;
  line_.assign(file.host_path);
  line_ += path_end_;
  output_.take(write_standard_output(line_));
  return !output_.ended();
}

void PlainSink::file_unreadable(const ReportedFile& file, uint16_t error) {
  if (output_.ended()) return;
  if (const std::string_view limit = limit_reached(error); !limit.empty()) {
    search_incomplete_ = true;
    tell_not_read(file, limit);
    return;
  }
  // The dialog's sentences, without its request to press ENTER, naming the host's path.
  const std::string_view path = file.host_path.empty() ? file.line : file.host_path;
  if (!no_messages_) tell(dialog_sentences(critical_file_dialog, drive_spec_, path, 6));
}

void PlainSink::access_denied(const ReportedFile& file, uint16_t error) {
  if (output_.ended()) return;
  search_incomplete_ = true;
  tell_not_read(file, denial(error));
}

void PlainSink::tell_not_read(const ReportedFile& file, std::string_view why) {
  if (no_messages_) return;
  const std::string_view path = file.host_path.empty() ? file.line : file.host_path;
  tell("cannot read " + std::string(path) + ": " + std::string(why));
}

void PlainSink::flush_when_due() {
  if (!output_.ended()) output_.take(flush_output_when_due());
}

int PlainSink::exit_status() const {
  if (output_.reader_gone()) return 0;
  if (search_incomplete_ || output_.ended()) return 2;
  return anything_found_ ? 0 : 1;
}

int run_plain(DosServices& dos) {
  install_dos(&dos);
  for (const std::string& name : ignored_drive_settings()) {
    tell(name + " is ignored: a drive is set by PWK_DRIVE_ and one capital letter A to Z");
  }
  PlainOutput output;
  try {
    return output.finish(plain_main(output));
  } catch (const std::bad_alloc&) {
    // What was found is handed on before the run ends.
    output.finish(2);
    write_own_error_line(kOutOfMemory);
    return 2;
  }
}

}  // namespace pwk
