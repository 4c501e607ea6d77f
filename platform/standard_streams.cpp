// Large-block writes to standard output, plain writes to standard error.
#include "platform/standard_streams.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <string>

#include "platform/dos.h"

namespace pwk {
namespace {

constexpr std::size_t kOutputBlock = 64 * 1024;
// Output waits no longer than this for more to join it, so that a reader sees each line soon
// when lines are rare.
constexpr int64_t kOutputDelayMs = 30;

// Milliseconds of the coarse monotonic clock: a few milliseconds fine, and cheap enough to ask
// for every line written.
int64_t now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::string output_buffer;
int64_t last_flush_ms = now_ms();

// Writes all of `text` to `fd`; false when the descriptor refuses it.
bool write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

bool standard_output_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void write_standard_output(std::string_view text) {
  output_buffer += text;
  if (output_buffer.size() < kOutputBlock && now_ms() - last_flush_ms < kOutputDelayMs) {
    return;
  }
  if (!flush_standard_output()) end_program(0);
}

bool flush_standard_output() {
  // A reader that has gone away is told by EPIPE, not by a signal that kills the process.
  std::signal(SIGPIPE, SIG_IGN);
  const bool written = write_all(STDOUT_FILENO, output_buffer);
  output_buffer.clear();
  last_flush_ms = now_ms();
  return written;
}

void write_standard_error(std::string_view text) {
  write_all(STDERR_FILENO, text);
}

}  // namespace pwk
