// Program flow: the main sequence, start-up, and the common way out.
#pragma once

namespace pwk {

[[noreturn]] void program_main();
void start_up();
void restore_start_dir();
[[noreturn]] void restore_and_exit();

}  // namespace pwk
