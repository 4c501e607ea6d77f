// The options before the DOS parameters, and the answers to --help and --version.
#include "app/options.h"

#include "app/plain_output.h"
#include "base/run_state.h"
#include "platform/dos.h"
#include "platform/standard_streams.h"
#include "ui/dialog_catalogue.h"
#include "ui/dialog_text.h"

namespace pwk {

InformationRequest information_request() {
  if (param_count() != 1) return InformationRequest::kNone;
  const std::string only = param_text(1);
  if (only == "--help" || only == "-h") return InformationRequest::kUsage;
  if (only == "--version" || only == "-V") return InformationRequest::kVersion;
  return InformationRequest::kNone;
}

int answer_information_request(InformationRequest request) {
  write_standard_output(request == InformationRequest::kUsage ? dialog_rows(usage_screen)
                                                              : "pwk 2.3\n");
  return finish_plain_output(0);
}

void read_options() {
  run_state.options_taken = 0;
  run_state.nul_after_path = false;
  while (run_state.options_taken < param_count()) {
    const std::string option = param_text(run_state.options_taken + 1);
    const bool ends_options = option == "--";
    if (!ends_options && option != "-0" && option != "--print0") return;
    ++run_state.options_taken;
    if (ends_options) return;
    run_state.nul_after_path = true;
  }
}

int parameter_count() {
  return param_count() - run_state.options_taken;
}

std::string parameter_text(int n) {
  return n >= 1 ? param_text(n + run_state.options_taken) : "";
}

}  // namespace pwk
