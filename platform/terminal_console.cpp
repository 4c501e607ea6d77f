// The terminal console. (Placeholder until built.)
#include "platform/terminal_console.h"

namespace pwk {

std::unique_ptr<ConsoleBackend> open_terminal_console(std::string& problem) {
  problem = "pwk: the terminal console is not built yet";
  return nullptr;
}
void close_terminal_console() {}

}  // namespace pwk
