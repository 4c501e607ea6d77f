// Starting threads with every signal held back and small stacks.
#include "platform/dos/thread_start.h"

#include <pthread.h>
#include <signal.h>

namespace pwk {

// A sanitized build keeps large state of each thread beside its stack: its threads keep the
// default.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSmallStacks = false;
#else
constexpr bool kSmallStacks = true;
#endif

void start_reading_threads(const std::function<void()>& start) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  pthread_attr_t defaults, small;
  const bool have_defaults = kSmallStacks && pthread_getattr_default_np(&defaults) == 0;
  const bool have_small = have_defaults && pthread_getattr_default_np(&small) == 0;
  const bool set = have_small && pthread_attr_setstacksize(&small, kReadingThreadStack) == 0 &&
                   pthread_setattr_default_np(&small) == 0;
  start();
  if (set) pthread_setattr_default_np(&defaults);
  if (have_small) pthread_attr_destroy(&small);
  if (have_defaults) pthread_attr_destroy(&defaults);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace pwk
