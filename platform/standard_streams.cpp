// Large-block writes to standard output, plain writes to standard error.
#include "platform/standard_streams.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "platform/dos.h"

namespace pwk {
namespace {

constexpr std::size_t kOutputBlock = 64 * 1024;
// Output waits no longer than this for more to join it, so that a reader sees each line soon
// when lines are rare.
constexpr auto kOutputDelay = std::chrono::milliseconds(30);
std::string output_buffer;
auto last_flush = std::chrono::steady_clock::now();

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
  if (output_buffer.size() < kOutputBlock &&
      std::chrono::steady_clock::now() - last_flush < kOutputDelay) {
    return;
  }
  if (!flush_standard_output()) end_program(0);
}

bool flush_standard_output() {
  // A reader that has gone away is told by EPIPE, not by a signal that kills the process.
  std::signal(SIGPIPE, SIG_IGN);
  const bool written = write_all(STDOUT_FILENO, output_buffer);
  output_buffer.clear();
  last_flush = std::chrono::steady_clock::now();
  return written;
}

void write_standard_error(std::string_view text) {
  write_all(STDERR_FILENO, text);
}

}  // namespace pwk
