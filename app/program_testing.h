// Runs the whole program inside a test: on a headless console and a given DOS implementation,
// until it ends; gives the exit code.
#pragma once

#include "platform/console/headless_console.h"
#include "platform/dos/dos.h"

namespace pwk {

int run_program(HeadlessConsole& console, DosServices& dos);

}  // namespace pwk
