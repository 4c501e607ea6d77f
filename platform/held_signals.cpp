// Starting threads with every signal held back.
#include "platform/held_signals.h"

#include <pthread.h>
#include <signal.h>

namespace pwk {

void with_signals_held_back(const std::function<void()>& start) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &previous);
  start();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace pwk
