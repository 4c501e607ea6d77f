// Signal handlers that put the terminal back: only async-signal-safe calls on prepared data.
#include "platform/console/terminal/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace pwk {
namespace {

constexpr int kFatalSignals[] = {SIGTERM, SIGINT, SIGQUIT, SIGSEGV,
                                 SIGBUS,  SIGFPE, SIGILL,  SIGABRT};
constexpr int kOtherSignals[] = {SIGHUP, SIGWINCH};

volatile sig_atomic_t resized = 0;
volatile sig_atomic_t armed = 0;
int terminal_fd = -1;
termios original_modes;
char reset_bytes[256];
volatile sig_atomic_t reset_length = 0;
struct sigaction previous[NSIG];
// Room to run the handlers when the program dies of a stack overflow.
alignas(16) char alternate_stack[64 * 1024];

void restore_terminal() {
  if (!armed) return;
  armed = 0;
  if (write(terminal_fd, reset_bytes, static_cast<size_t>(reset_length)) < 0) {
    // The terminal may be gone; the modes are still worth putting back.
  }
  tcsetattr(terminal_fd, TCSANOW, &original_modes);
}

void on_fatal_signal(int signal_number) {
  restore_terminal();
  sigaction(signal_number, &previous[signal_number], nullptr);
  raise(signal_number);  // delivered with the previous handling once this one returns
}

void on_hangup(int) {
  restore_terminal();
  _exit(0);
}

void on_resize(int) {
  resized = 1;
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  sigfillset(&action.sa_mask);
  sigaction(signal_number, &action, &previous[signal_number]);
}

}  // namespace

void arm_terminal_signals(int fd, const termios& modes) {
  terminal_fd = fd;
  original_modes = modes;
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  sigaltstack(&stack, nullptr);
  armed = 1;
  for (int s : kFatalSignals) install(s, on_fatal_signal, SA_ONSTACK);
  install(SIGHUP, on_hangup, 0);
  // The waits are polls, which a signal wakes all the same to redraw; an open or a read that a
  // resize interrupts goes on, and is never taken for a failure.
  install(SIGWINCH, on_resize, SA_RESTART);
}

void set_signal_reset_bytes(std::string_view bytes) {
  reset_length = 0;
  size_t length = bytes.size() < sizeof reset_bytes ? bytes.size() : sizeof reset_bytes - 1;
  std::memcpy(reset_bytes, bytes.data(), length);
  reset_length = static_cast<sig_atomic_t>(length);
}

void disarm_terminal_signals() {
  armed = 0;
  for (int s : kFatalSignals) sigaction(s, &previous[s], nullptr);
  for (int s : kOtherSignals) sigaction(s, &previous[s], nullptr);
}

bool take_resize() {
  if (!resized) return false;
  resized = 0;
  return true;
}

}  // namespace pwk
