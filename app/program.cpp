// The main sequence and start-up.
#include "app/program.h"

#include "app/command_line.h"
#include "app/options.h"
#include "base/run_state.h"
#include "platform/console/console.h"
#include "platform/dos/dos.h"
#include "search/exclusions.h"
#include "ui/box.h"
#include "ui/end_screen.h"
#include "ui/screens.h"
#include "ui/way_out.h"

namespace pwk {

void program_main() {
  // The console was opened by whoever started the program, with the whole screen as window.
  start_up();
  const SearchEnd end = read_command_line();
  if (run_state.plain_output) {
    restore_start_dir();
    restore_and_exit();
  }
  if (end == SearchEnd::kEndedByUser) end_screen_aborted();
  end_screen_normal();
}

void start_up() {
  set_background(kBlack);
  clear_window();
  run_state.saved_break = get_ctrl_break();
  read_options();
  if (parameter_count() == 0) show_usage();
  set_break_check(false);
  set_ctrl_break(false);
  set_cursor_shape(1);
  run_state.file_open_mode = get_dos_version() >= 3 ? 0x40 : 0x00;
  run_state.start_dir.assign(get_current_dir());
  run_state.lines_since_pause = 0;
  load_exclusions();
}

}  // namespace pwk
