// Reading threads that never take a signal: every signal comes to the main flow, as in a
// program of one thread (the terminal is put back there, and nothing else draws on it then).
#pragma once

#include <functional>

namespace pwk {

// Runs `start`, which starts threads, with every signal held back in the calling thread; the
// threads started meanwhile keep them held back for good.
void with_signals_held_back(const std::function<void()>& start);

}  // namespace pwk
