// The common way out of the program.
#include "ui/way_out.h"

#include "base/run_state.h"
#include "platform/dos/dos.h"
#include "ui/box.h"

namespace pwk {

void restore_start_dir() {
  change_dir(run_state.start_dir);
}

void restore_and_exit() {
  set_cursor_shape(0);
  set_ctrl_break(run_state.saved_break);
  end_program(run_state.plain_output ? plain_exit_status() : 0);
}

int plain_exit_status() {
  if (run_state.refused || run_state.output_failed || run_state.search_incomplete) return 2;
  return run_state.nothing_found ? 1 : 0;
}

}  // namespace pwk
