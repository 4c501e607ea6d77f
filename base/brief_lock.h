// Taking a mutex that guards a few counts and moves and that many threads take often: a thread
// that finds it held tries again for a moment before it sleeps, so that neither it nor the
// holder, who would have to wake it, makes a system call.
#pragma once

#include <mutex>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace pwk {

inline std::unique_lock<std::mutex> lock_briefly(std::mutex& mutex) {
  // Some microseconds: longer than the sections such a mutex guards, shorter than a sleep and a
  // wake-up.
  constexpr int kTries = 200;
  for (int tries = 0; tries < kTries; ++tries) {
    if (mutex.try_lock()) return std::unique_lock<std::mutex>(mutex, std::adopt_lock);
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
  }
  return std::unique_lock<std::mutex>(mutex);
}

}  // namespace pwk
