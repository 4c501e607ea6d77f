/*
 * Feeds scripted keys to the keyword prompt and its line editor, then checks the keyword, the
 * beeps and the screen. Besides the final screen, the console keeps a picture for each key read,
 * so index n shows what the user saw just before key n, counting from 0. Keys must be queued
 * before the prompt is called, since it returns only after an accepted ENTER.
 */
#include "ui/prompt.h"

#include <gtest/gtest.h>

#include "platform/console/console.h"
#include "ui/screen_testing.h"

namespace pwk {
namespace {

// The editor asks for a White background, 15, but only its value mod 8 counts: 7, LightGray, hence
// 0x70.
constexpr uint8_t kWhiteOnBlue = 0x1F, kBlackOnLightGray = 0x70;
const std::vector<std::string> kOneBeep = {"tone 500Hz 50ms"};

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override { install_console(&console); }

  // The input field on the prompt row: 15 cells from screen column 47 of row 12.
  static std::string field(const ScreenImage& s) { return screen_text_at(s, 47, 12, 15); }
  static void expect_field_colours(const ScreenImage& s) {
    // The picture's cells count from 0, so screen row 12 is index 11 and column x is x - 1.
    for (int x = 47; x <= 61; ++x) EXPECT_EQ(s.cells[11][x - 1].attribute, kBlackOnLightGray) << x;
    // Column 46 is the blank that ends the prompt text; 62 and 63 are the rest of the inner area.
    for (int x : {46, 62, 63}) EXPECT_EQ(s.cells[11][x - 1].attribute, kWhiteOnBlue) << x;
  }

  HeadlessConsole console;
  Keyword keyword;
};

TEST_F(PromptTest, TwoLettersAndEnterAreTheSearchString) {
  console.press("ab\r");
  prompt_keyword(keyword);
  EXPECT_EQ(keyword, "ab");
  EXPECT_TRUE(console.sounds().empty());

  const ScreenImage& first_key = console.screens_at_key_reads().at(0);
  EXPECT_TRUE(first_key.cursor_visible());
  // The prompt starts at screen column 16 and is 31 characters long, so the field begins at 16 +
  // 31 = 47.
  EXPECT_EQ(first_key.cursor_column, 47);
  EXPECT_EQ(first_key.cursor_row, 12);

  // The box stays; the cursor is hidden and the whole screen is the window.
  const ScreenImage& s = screen_image();
  EXPECT_EQ(screen_text_at(s, 13, 10, 1), "╔");
  EXPECT_EQ(screen_text_at(s, 65, 14, 1), "╝");
  EXPECT_EQ(screen_cell(13, 10).attribute, 0x4F);
  EXPECT_EQ(screen_text_at(s, 16, 12, 31), "Enter search string to find -> ");
  EXPECT_EQ(screen_cell(16, 12).attribute, kWhiteOnBlue);
  EXPECT_EQ(field(s), "ab             ");
  expect_field_colours(s);
  EXPECT_FALSE(s.cursor_visible());
  EXPECT_EQ(active_window(), (WindowCorners{1, 1, 80, 25}));
}

TEST_F(PromptTest, TooShortAnswersBeepAndAskAgainOnAWipedField) {
  for (const std::string first_try : {"\r", "x\r"}) {
    SCOPED_TRACE(first_try.size());
    // A console of its own for each turn, so that the beeps and key reads count from zero again.
    HeadlessConsole retry_console;
    install_console(&retry_console);
    retry_console.press(first_try);
    retry_console.press("ok\r");
    prompt_keyword(keyword);
    EXPECT_EQ(keyword, "ok");
    EXPECT_EQ(retry_console.sounds(), kOneBeep);
    // At the first key of the second try the field is blank again, the cursor at its start.
    const ScreenImage& again = retry_console.screens_at_key_reads().at(first_try.size());
    EXPECT_EQ(field(again), std::string(15, ' '));
    expect_field_colours(again);
    EXPECT_EQ(again.cursor_column, 47);
  }
}

// The field holds 15 characters, so P beeps and is dropped; the backspace then removes O, not P,
// and 14 letters remain.
TEST_F(PromptTest, TheSixteenthCharacterBeepsAndIsNotStored) {
  console.press("ABCDEFGHIJKLMNOP\b\r");
  prompt_keyword(keyword);
  EXPECT_EQ(keyword, "ABCDEFGHIJKLMN");
  EXPECT_EQ(console.sounds(), kOneBeep);
  // Reads 0 to 15 are the letters, so read 16 is the backspace and its picture shows the field
  // just after P was refused.
  EXPECT_EQ(field(console.screens_at_key_reads().at(16)), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(field(screen_image()), "ABCDEFGHIJKLMN ");
  expect_field_colours(screen_image());
}

TEST_F(PromptTest, BackspaceOnAnEmptyFieldBeepsAndMovesNothing) {
  console.press("\bxy\r");
  prompt_keyword(keyword);
  EXPECT_EQ(keyword, "xy");
  EXPECT_EQ(console.sounds(), kOneBeep);
  EXPECT_EQ(console.screens_at_key_reads().at(1).cursor_column, 47);
  EXPECT_EQ(field(screen_image()), "xy             ");
}

// The editor stores each code it reads, so one arrow key counts as two characters and meets the
// minimum length of 2 by itself.
TEST_F(PromptTest, AnArrowKeyStoresItsZeroAndScanCode) {
  console.press_extended(72);  // up arrow
  console.press("\r");
  prompt_keyword(keyword);
  ASSERT_EQ(keyword.size(), 2u);
  EXPECT_EQ(keyword[0], '\0');
  EXPECT_EQ(keyword[1], 72);
  // The zero takes up column 47, which puts the scan code in 48.
  EXPECT_EQ(screen_cell(48, 12).glyph, 72);
}

TEST_F(PromptTest, CodesBeyondAsciiAreTheHostsTextOfTheirGlyphs) {
  // é and ½ are code page 437's 130 and 171; F11 is 0 and 133, which stay as they are.
  console.press("caf\x82 \xAB");
  console.press_extended(133);
  console.press("\x01\r");
  prompt_keyword(keyword);
  // Nine typed codes become 11 bytes, as é and ½ take two each in UTF-8. The explicit length is
  // needed because the text contains a zero byte, where a plain literal would end.
  EXPECT_EQ(keyword, std::string("caf\xC3\xA9 \xC2\xBD\0\x85\x01", 11));
  // The screen shows glyphs rather than host text: 0 looks blank and 133 is à, although the
  // keyword keeps byte 0x85.
  EXPECT_EQ(field(screen_image()), "café ½ à☺      ");
}

TEST_F(PromptTest, EditLinePutsTheCallersColoursBackAndLeavesTheCursorBehindTheText) {
  set_text_attribute(0x4E);
  move_cursor(10, 3);
  console.press("abc\b\r");
  BoundedString<16> typed;
  edit_line(5, typed);
  EXPECT_EQ(typed, "ab");
  EXPECT_EQ(text_attribute(), 0x4E);
  // Written in column 12, right behind "ab", this shows both where the cursor was left and that
  // the caller's colours are active again.
  write_text('!');
  EXPECT_EQ(screen_row_text(screen_image(), 3).substr(9, 5), "ab!  ");
  EXPECT_EQ(screen_cell(12, 3).attribute, 0x4E);
  EXPECT_EQ(screen_cell(13, 3).attribute, kBlackOnLightGray);
  EXPECT_EQ(screen_cell(15, 3), (Cell{' ', 0x07}));  // the field is five cells wide
}

// With the input ended, the read after "a" throws ProgramEnd instead of returning a key, so the
// prompt never gets to restore the window or hide the cursor.
TEST_F(PromptTest, EndOfKeyboardInputEndsTheProgramBelowThePrompt) {
  console.press("a");
  console.end_input();
  try {
    prompt_keyword(keyword);
    FAIL() << "the prompt returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.code, 0);
  }
  // Scrolled up one row, as the end screen's key leaves it, the cursor on the blank bottom row.
  const ScreenImage& shown = console.last_presented();
  // The box's top edge moved from row 10 to 9, and the input row from 12 to 11.
  EXPECT_EQ(screen_text_at(shown, 13, 9, 3), "╔══");
  EXPECT_EQ(screen_text_at(shown, 47, 11, 2), "a ");
  EXPECT_EQ(screen_row_text(shown, 25), std::string(80, ' '));
  // Mask 0x70 picks out the background bits; zero is Black.
  EXPECT_EQ(shown.cells[24][0].attribute & 0x70, 0);
  EXPECT_EQ(shown.cursor_row, 25);
  EXPECT_EQ(shown.cursor_column, 1);
}

}  // namespace
}  // namespace pwk
