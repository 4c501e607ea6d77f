// The attributes of the console as curses draws them, on the terminal types users have, with
// colours and without them (as NO_COLOR asks).
#include "platform/console/terminal/curses_palette.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>

#define NCURSES_NOMACROS
#include <curses.h>

namespace pwk {
namespace {

// A curses screen of one terminal type that draws into /dev/null.
class CursesScreen {
 public:
  explicit CursesScreen(const char* terminal_type) {
    output_ = std::fopen("/dev/null", "w");
    input_ = std::fopen("/dev/null", "r");
    if (output_ && input_) screen_ = newterm(terminal_type, output_, input_);
  }
  ~CursesScreen() {
    if (screen_) {
      endwin();
      delscreen(screen_);
    }
    if (output_) std::fclose(output_);
    if (input_) std::fclose(input_);
  }
  bool usable() const { return screen_ != nullptr; }

 private:
  FILE* output_ = nullptr;
  FILE* input_ = nullptr;
  SCREEN* screen_ = nullptr;
};

// Runs `check` on a curses screen of each terminal type users have; skips the types this
// machine has no terminfo entry for.
void on_each_terminal_type(const std::function<void()>& check) {
  std::string missing;
  for (const char* type : {"linux", "screen", "xterm", "xterm-256color", "tmux-256color"}) {
    SCOPED_TRACE(type);
    CursesScreen screen(type);
    if (!screen.usable()) {
      missing += std::string(missing.empty() ? "" : ", ") + type;
      continue;
    }
    check();
  }
  if (!missing.empty()) GTEST_SKIP() << "no terminfo entry for " << missing;
}

TEST(CursesPalette, WithoutColoursEveryAttributeKeepsBrightnessBackgroundAndBlink) {
  on_each_terminal_type([] {
    set_up_palette(false);
    EXPECT_FALSE(palette_has_colours());
    for (int attribute = 0; attribute < 256; ++attribute) {
      SCOPED_TRACE(attribute);
      const CursesLook look = look_for(static_cast<uint8_t>(attribute));
      EXPECT_EQ(look.pair, 0);  // the terminal's own colours
      EXPECT_EQ((look.attributes & A_BOLD) != 0, (attribute & 0x08) != 0);
      EXPECT_EQ((look.attributes & A_REVERSE) != 0, (attribute & 0x70) != 0);
      EXPECT_EQ((look.attributes & A_BLINK) != 0, (attribute & 0x80) != 0);
    }
  });
}

TEST(CursesPalette, WithColoursEveryCombinationHasAPairOfItsOwn) {
  on_each_terminal_type([] {
    set_up_palette(true);
    EXPECT_TRUE(palette_has_colours());
    // Bright foregrounds share the pair of their dark colour where the terminal has only eight,
    // and are bold there instead.
    const int foregrounds = COLORS >= 16 ? 16 : 8;
    std::set<short> pairs;
    for (int attribute = 0; attribute < 128; ++attribute) {
      const CursesLook look = look_for(static_cast<uint8_t>(attribute));
      EXPECT_EQ(look.attributes & A_REVERSE, 0) << attribute;
      if ((attribute & 0x0F) < foregrounds) pairs.insert(look.pair);
    }
    EXPECT_EQ(pairs.size(), static_cast<std::size_t>(foregrounds * 8));
  });
}

}  // namespace
}  // namespace pwk
