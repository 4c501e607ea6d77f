// Large-block writes to standard output, plain writes to standard error.
#include "platform/dos/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "base/visible_text.h"
#include "platform/shared/coarse_clock.h"

namespace pwk {
namespace {

constexpr std::size_t kOutputBlock = 64 * 1024;
// Output waits no longer than this for more to join it.
constexpr int64_t kOutputDelayMs = 30;

std::string output_buffer;
int64_t waiting_since_ms = 0;  // when the oldest text in the buffer came
int64_t written_ms = 0;        // when the buffer was last written
int failed_errno = 0;

// Writes all of `text` to `fd`; the errno of the failure, or 0.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

OutputState state() {
  if (failed_errno == 0) return OutputState::kWritten;
  return failed_errno == EPIPE ? OutputState::kReaderGone : OutputState::kFailed;
}

}  // namespace

bool standard_output_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

void hold_standard_descriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = open("/dev/null", (fd == STDOUT_FILENO ? O_RDONLY : O_RDWR) | O_NOCTTY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
  }
}

// A line after a quiet spell goes out at once; lines that follow it soon wait for more.
OutputState write_standard_output(std::string_view text) {
  if (failed_errno != 0) return state();
  const int64_t now = coarse_now_ms();
  if (output_buffer.empty()) waiting_since_ms = now;
  output_buffer += text;
  if (output_buffer.size() >= kOutputBlock || now - written_ms >= kOutputDelayMs) {
    return flush_standard_output();
  }
  return OutputState::kWritten;
}

OutputState flush_output_when_due() {
  if (output_buffer.empty() || coarse_now_ms() - waiting_since_ms < kOutputDelayMs) return state();
  return flush_standard_output();
}

OutputState flush_standard_output() {
  if (failed_errno == 0 && !output_buffer.empty()) {
    // A reader that has gone away is told by EPIPE, not by a signal that kills the process.
    std::signal(SIGPIPE, SIG_IGN);
    failed_errno = write_all(STDOUT_FILENO, output_buffer);
    written_ms = coarse_now_ms();
  }
  output_buffer.clear();
  return state();
}

std::string output_failure_reason() {
  return std::strerror(failed_errno);
}

void write_error_line(std::string_view line) {
  write_all(STDERR_FILENO, visible_text(line) + '\n');
}

// The line and its newline in one write, from the stack.
void write_own_error_line(std::string_view line) {
  char text[256];
  const std::size_t length = std::min(line.size(), sizeof text - 1);
  line.copy(text, length);
  text[length] = '\n';
  write_all(STDERR_FILENO, std::string_view(text, length + 1));
}

}  // namespace pwk
