// The console without a screen.
#include "platform/null_console.h"

#include "platform/dos.h"

namespace pwk {

uint8_t NullConsole::next_code() {
  end_program(0);
}

}  // namespace pwk
