// Test help for the terminal's keys: a curses screen of a chosen terminal type that reads what
// the test types into a pipe, with the keys bound as the terminal console binds them, through
// the terminal's keyboard.
#pragma once

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/console/terminal/terminal_keyboard.h"

namespace pwk {

class TypedKeys {
 public:
  TypedKeys(const char* terminal_type, int escape_delay_ms);
  ~TypedKeys();
  TypedKeys(const TypedKeys&) = delete;
  TypedKeys& operator=(const TypedKeys&) = delete;
  // False when the machine has no terminfo entry for the type.
  bool usable() const { return screen_ != nullptr; }

  // The PC key codes that `bytes`, arriving at once, give: "0 115 97".
  std::string codes_for(std::string_view bytes);
  // The codes that `first` and, `gap` later, `second` give, written from another thread while
  // the keyboard waits; `took` is how long after `first` was written `second` was, which a busy
  // machine may make longer than asked.
  std::string codes_for(std::string_view first, std::chrono::milliseconds gap,
                        std::string_view second, std::chrono::milliseconds& took);

 private:
  bool type(std::string_view bytes);
  // Decodes what has come until nothing more waits to be decoded.
  std::string decoded();

  int typed_ = -1;
  FILE* input_ = nullptr;
  FILE* output_ = nullptr;
  SCREEN* screen_ = nullptr;
  std::optional<TerminalKeyboard> keyboard_;
};

}  // namespace pwk
