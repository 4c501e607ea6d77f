// The main sequence and start-up on the screen.
#include "app/program.h"

#include "app/command_line.h"
#include "base/run_state.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "search/walk.h"
#include "ui/box.h"
#include "ui/end_screen.h"
#include "ui/prompt.h"
#include "ui/result_list.h"
#include "ui/screens.h"
#include "ui/way_out.h"

namespace pwk {
namespace {

// A command line with something wrong ends the program with its dialog.
void refuse_fault(CommandFault fault) {
  switch (fault) {
    case CommandFault::kMissingSlash:
      show_missing_slash();
    case CommandFault::kKeywordTooShort:
      show_keyword_too_short();
    case CommandFault::kBadMask:
      show_bad_mask();
    case CommandFault::kNone:
      return;
  }
}

// A search drive that cannot be had ends the program with its dialog, from the start directory.
void take_search_drive(const BoundedString<2>& drive_spec) {
  switch (check_drive(drive_spec)) {
    case DriveCheck::kReady:
      return;
    case DriveCheck::kUnreachable:
      show_drive_unreachable(drive_spec);
      break;
    case DriveCheck::kNotReady:
      show_media_not_ready();
      break;
  }
  restore_start_dir();
  restore_and_exit();
}

}  // namespace

void program_main() {
  // The console was opened by whoever started the program, with the whole screen as window.
  const StartUp start = start_up();
  CommandLine command = read_command_line(start.parameters);
  refuse_fault(command.fault);
  SearchRequest& request = command.request;
  if (command.keyword_asked) prompt_keyword(request.keyword);
  if (!command.keyword_alone) take_search_drive(request.drive_spec);
  draw_main_screen();
  show_search_info(request.drive_spec, request.file_spec, request.keyword);
  open_results_window();
  request.exclusions = start.exclusions;
  ScreenSink sink(request.drive_spec);
  if (run_search(request, sink) == SearchEnd::kStopped) end_screen_aborted();
  end_screen_normal(sink.nothing_found());
}

StartUp start_up() {
  set_background(kBlack);
  clear_window();
  run_state.saved_break = get_ctrl_break();
  StartUp start{read_options(), {}};
  if (start.parameters.count() == 0) show_usage();
  apply_options(start.parameters);
  set_break_check(false);
  set_ctrl_break(false);
  set_cursor_shape(1);
  run_state.start_dir.assign(get_current_dir());
  start.exclusions = load_exclusions();
  return start;
}

}  // namespace pwk
