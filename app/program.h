// Program flow: the main sequence and start-up. The common way out is ui/way_out.h.
#pragma once

namespace pwk {

[[noreturn]] void program_main();
void start_up();

}  // namespace pwk
