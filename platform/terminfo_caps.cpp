// Terminal capabilities read straight from terminfo.
#include "platform/terminfo_caps.h"

#include <curses.h>
#include <term.h>
#include <unistd.h>

namespace pwk {
namespace {

// A string capability, or null when the terminal lacks it.
char* capability(const char* name) {
  char* value = tigetstr(name);
  return value == reinterpret_cast<char*>(-1) ? nullptr : value;
}

void append(std::string& out, const char* name) {
  if (const char* value = capability(name)) out += value;
}

}  // namespace

std::string terminal_refusal(int fd) {
  const char* name = getenv("TERM");
  std::string term = name && *name ? std::string("TERM is \"") + name + "\"" : "TERM is not set";
  const std::string refusal = "pwk needs a terminal that can place the cursor (" + term + ")";
  if (!name || !*name) return refusal;
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return refusal;
  bool usable = capability("cup") != nullptr && tigetflag("gn") <= 0 && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  return usable ? std::string() : refusal;
}

void stay_on_normal_screen() {
  char* enter = capability("smcup");
  char* leave = capability("rmcup");
  // curses has already queued `enter`; it goes out with the next flush, so `leave` follows it.
  // Blanking both in place keeps curses from sending them again (at the end, or on a resume).
  if (enter && *enter) {
    curs_set(0);  // flushes what curses queued
    if (leave) {
      std::string bytes = leave;
      if (write(STDOUT_FILENO, bytes.data(), bytes.size()) < 0) return;
    }
  }
  if (enter) *enter = '\0';
  if (leave) *leave = '\0';
}

std::string terminal_reset_bytes() {
  std::string out;
  append(out, "sgr0");
  append(out, "op");
  append(out, "rmkx");
  append(out, "cnorm");
  return out;
}

std::string cursor_address_bytes(int row, int column) {
  const char* cup = capability("cup");
  if (!cup) return {};
  return tiparm(cup, row, column);
}

}  // namespace pwk
