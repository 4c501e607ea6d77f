// The whole program run inside a test.
#include "app/program_testing.h"

#include "app/program.h"
#include "base/run_state.h"
#include "ui/result_list.h"

namespace pwk {

int run_program(HeadlessConsole& console, DosServices& dos) {
  static ScreenSink screen_sink;
  run_state = RunState{};
  run_state.sink = &screen_sink;
  install_console(&console);
  install_dos(&dos);
  try {
    program_main();
  } catch (const ProgramEnd& end) {
    flush_console();
    return end.code;
  }
}

}  // namespace pwk
