// What curses leaves undecoded, followed key by key: ESC alone as Escape, the rest of an escape
// sequence no key is bound to, and the strings terminals send as replies, each dropped whole.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/console/terminal/key_table.h"

namespace pwk {

// One key as curses gave it: a function key, which it decoded from a sequence bound to it, or
// a character.
struct CursesKey {
  bool function_key = false;
  uint32_t value = 0;  // the function key's code, or the character
};

// Turns the keys curses gives into PC keys. After ESC it takes what the terminal sends:
// - ESC [ and ESC O begin a control sequence: parameter bytes, then a final byte, all dropped
//   (ESC [ [ and a letter, the Linux console's F1 to F5, too);
// - ESC ], ESC P and ESC _ begin a string (OSC, DCS, APC), dropped whole with its end, BEL or
//   ESC \, however long it is. Any other control byte or function key ends it and is a key;
//   ESC and anything but "\" ends it and begins what follows;
// - ESC and any other key is Escape, then that key.
// A sequence or a string that has begun waits for its next byte up to the escape delay: one
// whose pieces come within it is one key or none, and one that stops coming for the delay ends
// there, dropped, so a string that is never ended holds the keyboard no longer than that. ESC
// with nothing after it is Escape, and ESC ], ESC P or ESC _ is what it was typed as: Escape and
// the character, or Alt-Shift-P.
class KeyDecoder {
 public:
  // `take` gets each PC key once it is complete.
  KeyDecoder(int escape_delay_ms, std::function<void(PcKey)> take);

  // A key curses gave at `now_ms`. What waited ends first if its delay ran out before it.
  void take_key(CursesKey key, int64_t now_ms);
  // What waits for its next byte ends when the escape delay has passed since the last came.
  void look_at_clock(int64_t now_ms);
  // No byte came within the escape delay: what waits ends now.
  void delay_over();
  // When what waits ends if nothing comes; nothing when nothing waits.
  std::optional<int64_t> wait_ends_ms() const;

 private:
  enum class State { kKeys, kEscape, kSequence, kStringBegun, kString, kStringEscape };

  void decode(CursesKey key);
  void give(CursesKey key);
  void give_typed_with_alt(uint32_t character);

  int escape_delay_ms_;
  std::function<void(PcKey)> take_;
  State state_ = State::kKeys;
  bool control_sequence_ = false;  // ESC [ rather than ESC O
  bool first_of_sequence_ = false;
  uint32_t string_introducer_ = 0;
  int64_t last_key_ms_ = 0;
};

}  // namespace pwk
