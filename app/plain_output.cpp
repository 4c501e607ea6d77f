// Hits to standard output as host paths; messages to standard error.
#include "app/plain_output.h"

#include <string>

#include "app/run_state.h"
#include "platform/dos.h"
#include "platform/standard_streams.h"
#include "ui/dialog_catalogue.h"
#include "ui/dialog_text.h"

namespace pwk {

void PlainSink::file_found(std::string_view line) {
  std::string out = host_path(line);
  out += '\n';
  write_standard_output(out);
}

void PlainSink::file_unreadable(std::string_view dir_path, std::string_view name) {
  std::string path(run_state.drive_spec.view());
  path += dir_path;
  path += name;
  // The dialog's sentences, without its request to press ENTER, naming the host's path.
  write_standard_error("pwk: " + dialog_sentences(critical_file_dialog, host_path(path), 6) + "\n");
}

void report_refusal(std::string_view message) {
  run_state.refused = true;
  write_standard_error("pwk: " + std::string(message) + "\n");
}

int plain_exit_status() {
  if (run_state.refused) return 2;
  return run_state.nothing_found ? 1 : 0;
}

}  // namespace pwk
