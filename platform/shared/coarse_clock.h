// The coarse monotonic clock, in milliseconds: a few milliseconds fine, and cheap enough to ask
// at every entry of a walk.
#pragma once

#include <time.h>

#include <cstdint>

namespace pwk {

inline int64_t coarse_now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace pwk
