// The whole program run inside a test.
#include "app/program_testing.h"

#include "app/program.h"

namespace pwk {

int run_program(HeadlessConsole& console, DosServices& dos) {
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
