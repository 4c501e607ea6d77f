// Terminal capabilities read straight from terminfo.
#include "platform/console/terminal/terminfo_caps.h"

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

std::string* tputs_output = nullptr;

// `value` as tputs sends it: its padding ("$<5>" in the VT100's entry) made what the terminal
// needs, never left in as text.
std::string padded(const char* value) {
  std::string out;
  tputs_output = &out;
  tputs(value, 1, [](int c) {
    tputs_output->push_back(static_cast<char>(c));
    return c;
  });
  tputs_output = nullptr;
  return out;
}

void append(std::string& out, const char* name) {
  if (const char* value = capability(name)) out += padded(value);
}

}  // namespace

std::string terminal_refusal(int fd) {
  const char* name = getenv("TERM");
  if (!name || !*name)
    return "pwk: TERM is not set: set it to the terminal's type, as in TERM=xterm-256color";
  const std::string term = std::string("TERM \"") + name + "\"";
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) {
    // A hard-copy terminal has an entry (error 1); an unknown one has none (0, or -1 when there
    // is no terminfo database at all).
    if (error == 1) return "pwk: the terminal cannot place the cursor (" + term + ")";
    return "pwk: no terminfo entry is installed for " + term +
           ": use a type that has one, as in TERM=xterm-256color";
  }
  bool usable = capability("cup") != nullptr && tigetflag("gn") <= 0 && tigetflag("hc") <= 0;
  del_curterm(cur_term);
  return usable ? std::string() : "pwk: the terminal cannot place the cursor (" + term + ")";
}

void stay_on_normal_screen() {
  char* enter = capability("smcup");
  char* leave = capability("rmcup");
  // curses has already queued `enter`; it goes out with the next flush, so `leave` follows it.
  // Blanking both in place keeps curses from sending them again (at the end, or on a resume).
  if (enter && *enter) {
    curs_set(0);  // flushes what curses queued
    if (leave) {
      std::string bytes = padded(leave);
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
  return padded(tiparm(cup, row, column));
}

}  // namespace pwk
