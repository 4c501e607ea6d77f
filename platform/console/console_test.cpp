// The console model's rules: windows, the cursor, writing, wrapping, scrolling and attributes.
#include "platform/console/console.h"

#include <gtest/gtest.h>

#include "platform/console/headless_console.h"

namespace pwk {
namespace {

// Drives the console model with a headless backend and reads the outcome from the screen image,
// the cursor and the sounds the backend recorded. Each test starts from a freshly reset model, and
// TearDown installs null so that the global model keeps no pointer to the fixture's backend once
// that is destroyed. The table tests run their cases on one console, so each case first sets the
// state it depends on. The last test needs no console: it checks codes_through_ctrl_c on plain
// vectors.
class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { install_console(&backend_); }
  void TearDown() override { install_console(nullptr); }

  static std::string row(int r) { return screen_row_text(screen_image(), r); }
  static std::string text_at(int column, int r, int length) {
    return screen_text_at(screen_image(), column, r, length);
  }
  // Fills each row with the letter of its number (A for row 1), so moves and scrolls show. The
  // last cell stays blank: writing it would scroll the screen.
  static void number_rows() {
    // Call this before narrowing the window: move_cursor is relative and ignores rows outside it.
    // Rows 1 to 24 are filled to column 80 and wrap, which does no harm as the next move places
    // the cursor again.
    for (int r = 1; r <= kScreenRows; ++r) {
      move_cursor(1, static_cast<uint8_t>(r));
      int length = r == kScreenRows ? kScreenColumns - 1 : kScreenColumns;
      write_text(std::string(static_cast<size_t>(length), static_cast<char>('A' + r - 1)));
    }
    set_window(1, 1, 80, 25);
  }

  HeadlessConsole backend_;
};

TEST_F(ConsoleTest, StartsBlankInLightGrayOnBlackWithTheWholeScreenAsWindow) {
  EXPECT_EQ(text_attribute(), 0x07);
  EXPECT_EQ(screen_cell(80, 25), (Cell{' ', 0x07}));
  move_cursor(80, 25);
  EXPECT_EQ(cursor_column(), 80);
  EXPECT_EQ(cursor_row(), 25);
}

TEST_F(ConsoleTest, SetWindowTakesOnlyValidCornersAndHomesTheCursor) {
  struct Case {
    uint8_t x1, y1, x2, y2;
    bool taken;
  };
  const Case cases[] = {
      {1, 1, 80, 25, true},  {5, 3, 5, 3, true},    {10, 5, 70, 20, true},
      {0, 1, 80, 25, false}, {1, 0, 80, 25, false}, {1, 1, 81, 25, false},
      {1, 1, 80, 26, false}, {6, 3, 5, 4, false},   {5, 4, 6, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << int{c.x1} << "," << int{c.y1} << "-" << int{c.x2} << "," << int{c.y2});
    // Puts the cursor at absolute (21,11), where no valid case homes it, so a refused call can be
    // told from an accepted one.
    set_window(20, 10, 30, 12);
    move_cursor(2, 2);
    set_window(c.x1, c.y1, c.x2, c.y2);
    if (c.taken) {
      EXPECT_EQ(screen_image().cursor_column, c.x1);
      EXPECT_EQ(screen_image().cursor_row, c.y1);
    } else {  // the old window, the cursor where it was
      EXPECT_EQ(screen_image().cursor_column, 21);
      EXPECT_EQ(screen_image().cursor_row, 11);
      // Column 11 of row 3 is the last cell of the old window, 20 + 11 - 1 = 30. Had the refused
      // corners been taken, the same move would end elsewhere or be ignored.
      move_cursor(11, 3);
      EXPECT_EQ(screen_image().cursor_column, 30);
    }
  }
}

TEST_F(ConsoleTest, MoveCursorIsRelativeAndIgnoredOutsideTheWindow) {
  set_window(11, 6, 20, 10);  // 10 wide, 5 high
  move_cursor(3, 2);
  EXPECT_EQ(cursor_column(), 3);
  EXPECT_EQ(cursor_row(), 2);
  // Zero and one past the edge are tried for the column and the row, then a pair far outside both.
  for (auto [column, row] : {std::pair{0, 1}, {1, 0}, {11, 1}, {1, 6}, {255, 255}}) {
    move_cursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
    EXPECT_EQ(cursor_column(), 3);
    EXPECT_EQ(cursor_row(), 2);
  }
  write_text('x');
  EXPECT_EQ(screen_cell(13, 7).glyph, 'x');
}

TEST_F(ConsoleTest, WritingWrapsAtTheWindowEdgeAndScrollsOnlyTheWindow) {
  number_rows();
  set_window(11, 6, 15, 8);  // 5 wide, 3 high
  set_text_attribute(0x1E);
  move_cursor(4, 3);
  // The write starts at window column 4 of the last row. a and b fill that row, and filling its
  // last cell scrolls the window, so "HHHab" moves up to row 7 and c and d start the new blank
  // row.
  write_text("abcd");                     // d wraps past the last row: the window scrolls up
  EXPECT_EQ(text_at(11, 5, 5), "EEEEE");  // above the window: untouched
  EXPECT_EQ(text_at(11, 6, 5), "GGGGG");  // rows moved up inside the window
  EXPECT_EQ(text_at(11, 7, 5), "HHHab");
  EXPECT_EQ(text_at(11, 8, 5), "cd   ");  // the new row is blank in the attribute
  EXPECT_EQ(screen_cell(13, 8), (Cell{' ', 0x1E}));
  EXPECT_EQ(text_at(10, 7, 1), "G");  // beside the window: untouched
  EXPECT_EQ(text_at(16, 7, 1), "G");
  EXPECT_EQ(text_at(11, 9, 5), "IIIII");
  EXPECT_EQ(cursor_column(), 3);
  EXPECT_EQ(cursor_row(), 3);
}

TEST_F(ConsoleTest, TheLastCellOfTheScreenScrollsAtOnce) {
  number_rows();
  move_cursor(80, 25);
  // Row 25 holds 79 letters Y and a blank. The z fills that blank and scrolls the screen, so "Yz"
  // is then found at the end of row 24.
  write_text('z');
  EXPECT_EQ(text_at(79, 24, 2), "Yz");
  EXPECT_EQ(row(25), std::string(80, ' '));
  EXPECT_EQ(row(1).substr(0, 1), "B");
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 25);
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursorOrRingAndShowNothing) {
  struct Case {
    const char* name;
    std::string_view text;
    const char* shown;  // rows 2 and 3 of the window, 6 cells each
    const char* below;
    int column, row;
  };
  // Each case starts at column 1 of the window's row 2. In the backspace case, abc leaves the
  // cursor at column 4, two steps back reach column 2, and X replaces the b and leaves it at 3. In
  // the line feed case the cursor goes straight down from column 3, so cd shows under two blanks.
  const Case cases[] = {
      {"bell", "ab\acd", "abcd  ", "      ", 5, 2},
      {"backspace", "abc\b\bX", "aXc   ", "      ", 3, 2},
      {"backspace stops at the edge", "\b\b\bX", "X     ", "      ", 2, 2},
      {"line feed keeps the column", "ab\ncd", "ab    ", "  cd  ", 5, 3},
      {"carriage return", "abc\rX", "Xbc   ", "      ", 2, 2},
      {"other controls are glyphs", "\x01\x1b\x7f", "☺←⌂   ", "      ", 4, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set_window(21, 11, 26, 14);
    clear_window();
    move_cursor(1, 2);
    write_text(c.text);
    EXPECT_EQ(text_at(21, 12, 6), c.shown);
    EXPECT_EQ(text_at(21, 13, 6), c.below);
    EXPECT_EQ(cursor_column(), c.column);
    EXPECT_EQ(cursor_row(), c.row);
  }
  // Sounds add up over the cases, so a single bell also shows that none of the other texts rang.
  EXPECT_EQ(backend_.sounds(), std::vector<std::string>{"bell"});
}

TEST_F(ConsoleTest, LineFeedAndLineBreakScrollAtTheLastRow) {
  number_rows();
  set_window(1, 1, 80, 3);
  move_cursor(5, 3);
  // The line feed leaves B, C and a blank row in the window. The line break then scrolls once more
  // and also returns to column 1, while row 4 lies outside the window and keeps its D.
  write_text('\n');
  EXPECT_EQ(row(1).substr(0, 1), "B");
  EXPECT_EQ(cursor_column(), 5);
  write_line_break();
  EXPECT_EQ(row(1).substr(0, 1), "C");
  EXPECT_EQ(row(3), std::string(80, ' '));
  EXPECT_EQ(row(4).substr(0, 1), "D");
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 3);
}

TEST_F(ConsoleTest, NumbersAreRightAlignedAndTakeTheRoomTheyNeed) {
  struct Case {
    int64_t number;
    int width;
    const char* shown;
  };
  const Case cases[] = {
      {42, 5, "   42"},
      {-42, 5, "  -42"},
      {0, 0, "0"},
      {12345, 3, "12345"},
      {-7, 2, "-7"},
      {7, -3, "7"},
      {2147483647, 0, "2147483647"},
      {-2147483648LL, 12, " -2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    clear_window();
    write_text(c.number, c.width);
    // One cell more than the number is compared, so a stray character after it would fail the
    // case.
    EXPECT_EQ(row(1).substr(0, std::string(c.shown).size() + 1), std::string(c.shown) + " ");
  }
}

TEST_F(ConsoleTest, ForegroundAndBackgroundSetTheirBitsOnly) {
  struct Case {
    uint8_t before;
    bool foreground;
    uint8_t n;
    uint8_t after;
  };
  // Worked through: 0x9F with foreground 2 keeps only background 0x10 and becomes 0x12. 0x1E with
  // background 9 takes 9 mod 8 = 1, the background it already has, so nothing changes.
  const Case cases[] = {
      {0x07, true, 14, 0x0E},  {0x9F, true, 2, 0x12},     // below 16: blink off, background kept
      {0x47, true, 16, 0xC0},  {0x07, true, 31, 0x8F},    // 16 and above: blink, n mod 16
      {0x07, true, 255, 0x8F}, {0x8E, false, 4, 0xCE},    // background keeps blink and fg
      {0x1E, false, 9, 0x1E},  {0x0F, false, 255, 0x7F},  // taken mod 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.foreground ? "fg " : "bg ") << int{c.n});
    set_text_attribute(c.before);
    if (c.foreground) {
      set_foreground(c.n);
    } else {
      set_background(c.n);
    }
    EXPECT_EQ(text_attribute(), c.after);
  }
}

TEST_F(ConsoleTest, ClearingUsesTheAttributeAndKeepsOrHomesTheCursor) {
  number_rows();
  set_window(11, 6, 20, 8);
  set_text_attribute(0x4F);
  move_cursor(7, 2);
  clear_to_eol();
  // The text starts one cell left of the window and ends one cell right of it. Clearing from
  // window column 7 blanks absolute columns 17 to 20, and the G on either side shows that the
  // window's edges held.
  EXPECT_EQ(text_at(10, 7, 12), "GGGGGGG    G");
  EXPECT_EQ(screen_cell(17, 7), (Cell{' ', 0x4F}));
  EXPECT_EQ(cursor_column(), 7);
  EXPECT_EQ(cursor_row(), 2);
  set_text_attribute(0x1E);
  clear_window();
  EXPECT_EQ(text_at(10, 6, 12), "F          F");
  EXPECT_EQ(text_at(11, 9, 1), "I");
  EXPECT_EQ(screen_cell(20, 8), (Cell{' ', 0x1E}));
  EXPECT_EQ(cursor_column(), 1);
  EXPECT_EQ(cursor_row(), 1);
}

TEST_F(ConsoleTest, WaitsShowTheScreenFirstAndLowTonesAreIgnored) {
  write_text("hi");
  backend_.press('k');
  EXPECT_EQ(read_key(), 'k');
  ASSERT_EQ(backend_.screens_at_key_reads().size(), 1u);
  EXPECT_EQ(screen_text_at(backend_.screens_at_key_reads()[0], 1, 1, 2), "hi");
  EXPECT_EQ(backend_.screens_at_key_reads()[0].cursor_column, 3);
  // The ignored tone leaves the first pause recorded as a plain pause. 19 Hz is the lowest tone
  // passed on, so the second pause is recorded as that tone's length.
  tone_on(18);
  pause_ms(10);
  tone_off();
  tone_on(19);
  pause_ms(20);
  tone_off();
  EXPECT_EQ(backend_.sounds(), (std::vector<std::string>{"pause 10ms", "tone 19Hz 20ms"}));
}

}  // namespace
}  // namespace pwk

namespace pwk {
namespace {

// CTRL-C is code 3 alone; the 3 after a 0 is the scan code of an extended key (CTRL-@).
TEST(CodesThroughCtrlC, FindTheFirstCtrlCThatIsNoScanCode) {
  // The expected value is a count of codes, not an index. In {0, 3, 3} the first 3 is skipped as a
  // scan code and the second is the third code, giving 3. A lone 0 at the end has no scan code to
  // skip and gives 0.
  struct Case {
    std::vector<int> codes;
    std::size_t through;
  } cases[] = {
      {{}, 0},        {{3}, 1},        {{'x', 'y', 3, 'z'}, 3}, {{0, 3}, 0},
      {{0, 3, 3}, 3}, {{0, 72, 3}, 3}, {{'a', 'b'}, 0},         {{0}, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(codes_through_ctrl_c(c.codes.begin(), c.codes.end()), c.through) << c.codes.size();
}

}  // namespace
}  // namespace pwk
