// The end screen. (Placeholder until built.)
#include "ui/end_screen.h"

#include "app/program.h"

namespace pwk {

void end_screen(bool) {
  restore_start_dir();
  restore_and_exit();
}
void poll_exit_key() {}

}  // namespace pwk
