// Fuzzing the key decoder: every key gives one code or 0 and a scan code, and a typed character
// gives the code page 437 byte that shows it.
#include <cstring>

#include "fuzz/fuzz_targets.h"
#include "platform/console/terminal/key_table.h"
#include "platform/shared/cp437.h"

namespace pwk::fuzz {

int key_decoder_target(const uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t value;
    std::memcpy(&value, data + at, 4);
    if (std::optional<PcKey> key = pc_key_for_function_key(static_cast<int>(value))) {
      if ((key->code == 0) == (key->scan == 0))
        finding("a function key is neither plain nor extended");
    }
    char32_t c = value % 0x110000;
    std::optional<PcKey> typed = pc_key_for_character(c);
    if (c == 0) {
      if (!typed || typed->code != 0 || typed->scan != 3) finding("CTRL-@");
    } else if (c == 127) {
      if (!typed || typed->code != 8) finding("DEL as backspace");
    } else if (c < 0x80) {
      if (!typed || typed->code != c || typed->scan != 0) finding("a character below 128");
    } else if (typed) {
      if (typed->scan != 0 || kCp437Glyphs[typed->code] != c) finding("a character's glyph");
    } else if (cp437_byte_for(c) >= 0) {
      finding("a character of the code page is dropped");
    }
  }
  return 0;
}

}  // namespace pwk::fuzz
