/*
 * Runs the box, cursor-shape, beep and ENTER helpers against a headless console, then reads back
 * the cells, cursor and sounds they leave. The fixture installs a new console before each test, so
 * nothing carries over between them. Expected attributes are background times 16 plus foreground:
 * White on Red is 4 * 16 + 15 = 0x4F.
 */
#include "ui/box.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "platform/console/headless_console.h"

namespace pwk {
namespace {

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override { install_console(&console); }
  HeadlessConsole console;
};

// The frame colours take one row and two columns on each side, so corners 3,2 and 78,24 leave an
// inner area from 5,3 to 76,23.
TEST_F(BoxTest, MainScreenBoxFramesItsAreaAndLeavesTheRestAlone) {
  draw_box(3, 2, 78, 24, kCyan, kBlue, kWhite, kRed);
  const ScreenImage& s = screen_image();
  EXPECT_EQ(
      screen_text_at(s, 3, 2, 76), "╔" + [] {
        std::string line;
        // Columns 3 to 78 are 76 cells, less the two corners.
        for (int i = 0; i < 74; ++i) line += "═";
        return line;
      }() + "╗");
  EXPECT_EQ(screen_text_at(s, 3, 13, 1), "║");
  EXPECT_EQ(screen_text_at(s, 78, 13, 1), "║");
  EXPECT_EQ(screen_text_at(s, 3, 24, 1), "╚");
  EXPECT_EQ(screen_text_at(s, 78, 24, 1), "╝");
  EXPECT_EQ(screen_cell(3, 2).attribute, 0x4F);   // White on Red frame
  EXPECT_EQ(screen_cell(4, 10).attribute, 0x4F);  // the blank column inside the frame
  EXPECT_EQ(screen_cell(5, 3).attribute, 0x13);   // Cyan on Blue inner area
  EXPECT_EQ(screen_cell(76, 23).attribute, 0x13);
  // Row 25 and columns 1-2, 79-80 untouched, and nothing scrolled.
  for (int x = 1; x <= 80; ++x) EXPECT_EQ(screen_cell(x, 25), Cell{}) << x;
  for (int y = 1; y <= 25; ++y) {
    for (int x : {1, 2, 79, 80}) EXPECT_EQ(screen_cell(x, y), Cell{}) << x << "," << y;
  }
  EXPECT_EQ(screen_cell(3, 1), Cell{});
}

TEST_F(BoxTest, LeavesTheInnerAreaActiveInTheInnerColours) {
  draw_box(13, 8, 67, 16, kWhite, kRed, kWhite, kBlue);
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 1);
  // Relative to the inner area, which starts at 15,9: column 3, row 2 is screen cell 17,10.
  move_cursor(3, 2);
  write_text("Hi");
  EXPECT_EQ(screen_text_at(screen_image(), 17, 10, 2), "Hi");
  EXPECT_EQ(screen_cell(17, 10).attribute, 0x4F);
}

TEST_F(BoxTest, CursorShapesFollowTheAdapter) {
  set_cursor_shape(0);
  EXPECT_EQ(screen_image().cursor_lines, 0x0607);
  set_cursor_shape(1);
  EXPECT_EQ(screen_image().cursor_lines, 0x3000);
  EXPECT_FALSE(screen_image().cursor_visible());
  // The adapter is looked up again on each call, so the same shape number now gives the monochrome
  // scan lines.
  console.set_equipment(0x0030);  // 80x25 monochrome
  set_cursor_shape(0);
  EXPECT_EQ(screen_image().cursor_lines, 0x0C0D);
  set_cursor_shape(1);
  EXPECT_EQ(screen_image().cursor_lines, 0x3000);
}

TEST_F(BoxTest, BeepIsA500HzToneOf50Ms) {
  beep();
  EXPECT_EQ(console.sounds(), std::vector<std::string>{"tone 500Hz 50ms"});
}

// The X behind ENTER must stay queued: the wait may not read past the key it ends on.
TEST_F(BoxTest, WaitForEnterPassesOverEveryOtherKey) {
  console.press("\x1b ");
  console.press_extended(72);
  console.press("\rX");
  wait_for_enter();
  EXPECT_EQ(console.keys_left(), 1u);
}

}  // namespace
}  // namespace pwk
