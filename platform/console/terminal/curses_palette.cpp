// Colour pairs: every foreground and background the console uses, each pair made once at start.
// Terminals with 16 colours get the bright foregrounds as they are; terminals with 8 get them
// as bold; terminals without colours, and any terminal when the user asks for none, see bright
// as bold and any background as reverse.
#include "platform/console/terminal/curses_palette.h"

#define NCURSES_NOMACROS
#include <curses.h>

namespace pwk {
namespace {

enum class Mode { kMonochrome, kEight, kSixteen };

Mode mode = Mode::kMonochrome;
// With only 64 pairs, pair 0 (the terminal's own colours, taken as LightGray on Black) stands in
// for one of the 64 combinations.
bool eight_uses_pair_zero = false;

// The PC colour numbers are Black, Blue, Green, Cyan, Red, Magenta, Brown, LightGray.
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short sixteen_pair(int fg, int bg) {
  return static_cast<short>(1 + bg * 16 + fg);
}

short eight_pair(int fg, int bg) {
  int index = bg * 8 + fg;
  return static_cast<short>(eight_uses_pair_zero ? index ^ 7 : index + 1);
}

}  // namespace

void set_up_palette(bool colours) {
  mode = Mode::kMonochrome;
  if (!colours || !has_colors() || start_color() != OK) return;
  if (COLORS >= 16 && COLOR_PAIRS > 16 * 8) {
    mode = Mode::kSixteen;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 16; ++fg)
        init_pair(sixteen_pair(fg, bg), static_cast<short>(kCursesColour[fg % 8] + (fg & 8)),
                  kCursesColour[bg]);
  } else if (COLORS >= 8 && COLOR_PAIRS >= 8 * 8) {
    mode = Mode::kEight;
    eight_uses_pair_zero = COLOR_PAIRS == 8 * 8;
    for (int bg = 0; bg < 8; ++bg)
      for (int fg = 0; fg < 8; ++fg)
        if (short pair = eight_pair(fg, bg); pair != 0)
          init_pair(pair, kCursesColour[fg], kCursesColour[bg]);
  }
}

bool palette_has_colours() {
  return mode != Mode::kMonochrome;
}

CursesLook look_for(uint8_t attribute) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  CursesLook look;
  if (attribute & 0x80) look.attributes |= A_BLINK;
  switch (mode) {
    case Mode::kSixteen:
      look.pair = sixteen_pair(fg, bg);
      break;
    case Mode::kEight:
      look.pair = eight_pair(fg % 8, bg);
      if (fg >= 8) look.attributes |= A_BOLD;
      break;
    case Mode::kMonochrome:
      if (fg >= 8) look.attributes |= A_BOLD;
      if (bg != 0) look.attributes |= A_REVERSE;
      break;
  }
  return look;
}

}  // namespace pwk
