// pwk: starts the program on this machine's terminal and file system, or with plain output
// when standard output is not a terminal; answers --help, --version and --drives, and refuses an
// option it does not know, without either.
#include <new>
#include <string>

#include "app/memory_reserve.h"
#include "app/options.h"
#include "app/plain_output.h"
#include "app/program.h"
#include "platform/console/console.h"
#include "platform/console/terminal/terminal_console.h"
#include "platform/dos/dos.h"
#include "platform/dos/host/host_dos.h"
#include "platform/dos/standard_streams.h"

extern char** environ;

namespace {

// Memory that cannot be had ends the program with a line that says so, and status 2, or 1 where
// the output is a terminal, on which the status tells only whether the program could run.
int out_of_memory() {
  pwk::write_own_error_line(pwk::kOutOfMemory);
  return pwk::standard_output_is_terminal() ? 1 : 2;
}

int run_on_terminal(pwk::DosServices& dos) {
  std::string problem;
  std::unique_ptr<pwk::ConsoleBackend> console = pwk::open_terminal_console(problem);
  if (!console) {
    pwk::write_error_line(problem);
    return 1;
  }
  pwk::install_console(console.get());
  pwk::install_dos(&dos);
  try {
    pwk::program_main();
  } catch (const pwk::ProgramEnd& end) {
    pwk::flush_console();
    pwk::close_terminal_console();
    return end.code;
  } catch (const std::bad_alloc&) {
    pwk::close_terminal_console();
    return out_of_memory();
  }
}

}  // namespace

// From the first allocation on, memory that cannot be had ends the program with a line that
// says so, never with an abort.
int main(int argc, char** argv) {
  pwk::hold_standard_descriptors();
  if (!pwk::hold_memory_reserve()) return out_of_memory();
  try {
    std::unique_ptr<pwk::DosServices> dos = pwk::open_host_dos(argc, argv, environ);
    pwk::install_dos(dos.get());
    const pwk::InformationRequest request = pwk::information_request();
    if (request != pwk::InformationRequest::kNone) return pwk::answer_information_request(request);
    return pwk::standard_output_is_terminal() ? run_on_terminal(*dos) : pwk::run_plain(*dos);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
}
