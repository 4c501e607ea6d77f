// The interface a console backend implements: showing the screen, keys, time and sound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>

#include "platform/console/key_codes.h"
#include "platform/console/screen_image.h"

namespace pwk {

class ConsoleBackend {
 public:
  virtual ~ConsoleBackend() = default;
  // Shows `screen`; called, when it changed, before every wait and tone, during the search and
  // when the program ends.
  virtual void present(const ScreenImage& screen) = 0;
  // True when next_code would return at once. Once the keyboard input has ended it stays true.
  virtual bool key_ready() = 0;
  // Waits for the next key code: an extended key gives 0 and then its scan code. Nothing once
  // the keyboard input has ended.
  virtual std::optional<uint8_t> next_code() = 0;
  // Whether CTRL-C (code 3, not the scan code of an extended key) stands among the codes typed
  // and not read yet; if so, it and the codes before it are dropped. Asked very often: it may
  // look at the keyboard itself only now and then.
  virtual bool take_ctrl_c() = 0;
  virtual void pause(uint16_t ms) = 0;
  virtual void tone_on(uint16_t hz) = 0;
  virtual void tone_off() = 0;
  // The control byte 7 written to the screen.
  virtual void bell() = 0;
  virtual void set_break_check(bool on) = 0;
  // BIOS equipment word; bits 4-5 give the adapter, 3 meaning 80x25 monochrome.
  virtual uint16_t equipment_list() = 0;
};

// How many of the codes from `first` to `last`, in the order typed, come up to and with the
// first CTRL-C; 0 when there is none. The code after a 0 is an extended key's scan code.
template <typename Iterator>
std::size_t codes_through_ctrl_c(Iterator first, Iterator last) {
  for (Iterator at = first; at != last; ++at) {
    if (*at == kCtrlC) return static_cast<std::size_t>(std::distance(first, at)) + 1;
    if (*at == 0 && std::next(at) != last) ++at;
  }
  return 0;
}

}  // namespace pwk
