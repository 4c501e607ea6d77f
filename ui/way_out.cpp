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
  end_program(0);
}

}  // namespace pwk
