// pwk: starts the program on this machine's terminal and file system.
#include <cstdio>
#include <string>

#include "app/program.h"
#include "app/run_state.h"
#include "app/screen_sink.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host_dos.h"
#include "platform/terminal_console.h"

extern char** environ;

int main(int argc, char** argv) {
  std::unique_ptr<pwk::DosServices> dos = pwk::open_host_dos(argc, argv, environ);
  pwk::install_dos(dos.get());
  std::string problem;
  std::unique_ptr<pwk::ConsoleBackend> console = pwk::open_terminal_console(problem);
  if (!console) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  pwk::install_console(console.get());
  pwk::ScreenSink screen_sink;
  pwk::run_state.sink = &screen_sink;
  try {
    pwk::program_main();
  } catch (const pwk::ProgramEnd& end) {
    pwk::flush_console();
    pwk::close_terminal_console();
    return end.code;
  }
}
