// How reading threads are started: they never take a signal, so that every signal comes to the
// main flow, as in a program of one thread (the terminal is put back there, and nothing else
// draws on it then); and each takes the little address space it needs, not the process's
// default stack of many megabytes, so that a limited address space leaves room for them.
#pragma once

#include <cstddef>
#include <functional>

namespace pwk {

// The address space a reading thread takes for its stack.
constexpr std::size_t kReadingThreadStack = 256 * 1024;

// Runs `start`, which starts threads, with every signal held back in the calling thread and
// kReadingThreadStack as the stack of every thread started meanwhile; those threads keep the
// signals held back for good.
void start_reading_threads(const std::function<void()>& start);

}  // namespace pwk
