// The terminal's keyboard: poll on its input, wget_wch for what curses decoded, the key decoder
// for the rest.
#include "platform/console/terminal/terminal_keyboard.h"

#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>

#define NCURSES_NOMACROS
#include <curses.h>

namespace pwk {
namespace {

int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The next key curses has, without waiting for one; false when none has come.
bool next_curses_key(CursesKey& key) {
  wint_t value = 0;
  const int kind = wget_wch(stdscr, &value);
  if (kind == ERR) return false;
  key = CursesKey{kind == KEY_CODE_YES, static_cast<uint32_t>(value)};
  return true;
}

}  // namespace

int escape_delay_ms(const char* escdelay) {
  if (escdelay == nullptr) return kDefaultEscapeDelayMs;
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(escdelay, &end, 0);
  if (end == escdelay || *end != '\0' || errno != 0 || value < 0 || value > INT_MAX)
    return kDefaultEscapeDelayMs;
  return static_cast<int>(value);
}

TerminalKeyboard::TerminalKeyboard(int input, int escape_delay_ms)
    : input_(input), decoder_(escape_delay_ms, [this](PcKey pc) {
        codes_.push_back(pc.code);
        if (pc.code == 0) codes_.push_back(pc.scan);
      }) {
  set_escdelay(escape_delay_ms);
  wtimeout(stdscr, 0);
}

// Input that is readable yet holds nothing has ended (end of file, or the terminal is gone).
void TerminalKeyboard::wait_for_input(int ms) {
  int timeout = ms;
  if (std::optional<int64_t> ends = decoder_.wait_ends_ms()) {
    const auto left = static_cast<int>(std::clamp<int64_t>(*ends - now_ms(), 0, INT_MAX));
    if (timeout < 0 || left < timeout) timeout = left;
  }
  pollfd waiting_input{input_, POLLIN, 0};
  if (poll(&waiting_input, 1, timeout) > 0) {
    int waiting = 0;
    if ((waiting_input.revents & POLLIN) && ioctl(input_, FIONREAD, &waiting) == 0 && waiting > 0) {
      read_keys();
    } else {
      input_ended_ = true;
      decoder_.delay_over();
    }
  }
  decoder_.look_at_clock(now_ms());
}

void TerminalKeyboard::read_keys() {
  CursesKey key;
  bool have = next_curses_key(key);
  while (have) {
    decoder_.take_key(key, now_ms());
    const bool escape = !key.function_key && key.value == 0x1b;
    have = next_curses_key(key);
    // curses hands over an ESC with nothing after it only once the escape delay has passed.
    if (escape && !have) decoder_.delay_over();
  }
}

}  // namespace pwk
