// The 16 foreground and 8 background colours and blink of the console, as curses attributes.
#pragma once

#include <cstdint>

namespace pwk {

struct CursesLook {
  int attributes = 0;  // A_BOLD, A_BLINK, A_REVERSE
  short pair = 0;
};

// Sets up the colour pairs the terminal allows, or none without `colours`; call once after
// newterm.
void set_up_palette(bool colours);
// How a cell with `attribute` (bits 0-3 foreground, 4-6 background, 7 blink) is drawn.
CursesLook look_for(uint8_t attribute);
// True when the terminal shows colours at all.
bool palette_has_colours();

}  // namespace pwk
