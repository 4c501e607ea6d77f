// The keyboard of the terminal: the keys curses decodes off its input, turned into PC key codes
// by the key decoder, with one escape delay for both.
#pragma once

#include <cstdint>
#include <deque>

#include "platform/console/terminal/key_decoder.h"

namespace pwk {

// How long the rest of an escape sequence is waited for when the user has not said: long
// enough for the pieces of a sequence that a network splits, short enough that Escape alone
// still feels immediate.
constexpr int kDefaultEscapeDelayMs = 150;

// The escape delay in milliseconds that `escdelay`, the value of ESCDELAY, asks for, read as
// curses reads it: a whole number of 0 or more as C writes one (150, 0x96, 0226); the default
// when it is unset or anything else.
int escape_delay_ms(const char* escdelay);

class TerminalKeyboard {
 public:
  // The keyboard of the current curses screen, whose input is the descriptor `input`; sets the
  // screen's escape delay.
  TerminalKeyboard(int input, int escape_delay_ms);

  // Waits up to `ms` (-1: as long as it takes) for keys, no longer than the escape delay of a
  // sequence that has begun, and decodes all that have come. A signal ends the wait early.
  void wait_for_input(int ms);
  // The codes decoded and not taken yet, in the order typed.
  std::deque<uint8_t>& codes() { return codes_; }
  // The input has ended (end of file, or the terminal is gone): no key will come any more.
  bool input_ended() const { return input_ended_; }
  // A sequence or string has begun and waits for its next byte.
  bool waits_for_more() const { return decoder_.wait_ends_ms().has_value(); }

 private:
  void read_keys();

  int input_;
  KeyDecoder decoder_;
  std::deque<uint8_t> codes_;
  bool input_ended_ = false;
};

}  // namespace pwk
