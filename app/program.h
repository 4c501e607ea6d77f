// Program flow on the screen: the main sequence and start-up. The common way out is
// ui/way_out.h; plain output has a front end of its own (app/plain_output.h).
#pragma once

#include "app/options.h"
#include "search/exclusions.h"

namespace pwk {

// What start-up takes for the rest of the run besides run_state.
struct StartUp {
  Parameters parameters;
  ExclusionList exclusions;
};

// Runs the program on the installed console and DOS, to its end through the way out.
[[noreturn]] void program_main();
StartUp start_up();

}  // namespace pwk
