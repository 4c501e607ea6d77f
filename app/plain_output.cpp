// Hits to standard output as host paths; unreadable files and failed output to standard error.
#include "app/plain_output.h"

#include <new>
#include <string>

#include "app/program.h"
#include "base/run_state.h"
#include "platform/console/console.h"
#include "platform/console/null_console.h"
#include "platform/dos/dos_path.h"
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

void report_output_failure() {
  if (run_state.output_failed) return;
  run_state.output_failed = true;
  write_error_line("pwk: cannot write to standard output: " + output_failure_reason());
}

}  // namespace

int run_plain(DosServices& dos) {
  NullConsole console;
  PlainSink sink;
  install_console(&console);
  install_dos(&dos);
  run_state.sink = &sink;
  run_state.plain_output = true;
  for (const std::string& name : ignored_drive_settings()) {
    write_error_line("pwk: " + name +
                     " is ignored: a drive is set by PWK_DRIVE_ and one capital letter A to Z");
  }
  try {
    program_main();
  } catch (const ProgramEnd& end) {
    return finish_plain_output(end.code);
  } catch (const std::bad_alloc&) {
    // What was found is handed on before the run ends.
    finish_plain_output(2);
    write_error_line(kOutOfMemory);
    return 2;
  }
}

bool PlainSink::file_found(const ReportedFile& file) {
  line_.assign(file.host_path);
  line_ += run_state.nul_after_path ? '\0' : '\n';
  take_output_state(write_standard_output(line_));
  return true;
}

void PlainSink::file_unreadable(const ReportedFile& file, uint16_t error) {
  const std::string_view path = file.host_path.empty() ? file.line : file.host_path;
  if (const std::string_view limit = limit_reached(error); !limit.empty()) {
    run_state.search_incomplete = true;
    write_error_line("pwk: cannot read " + std::string(path) + ": " + std::string(limit));
    return;
  }
  // The dialog's sentences, without its request to press ENTER, naming the host's path.
  write_error_line("pwk: " + dialog_sentences(critical_file_dialog, path, 6));
}

void PlainSink::flush_when_due() {
  take_output_state(flush_output_when_due());
}

void take_output_state(OutputState state) {
  switch (state) {
    case OutputState::kWritten:
      return;
    case OutputState::kReaderGone:
      end_program(0);
    case OutputState::kFailed:
      report_output_failure();
      restore_and_exit();
  }
}

int finish_plain_output(int code) {
  switch (flush_standard_output()) {
    case OutputState::kWritten:
    case OutputState::kReaderGone:
      return code;
    case OutputState::kFailed:
      report_output_failure();
      return 2;
  }
  return code;
}

}  // namespace pwk
