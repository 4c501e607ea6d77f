// The keys ncurses decodes, as PC key codes.
#include "platform/key_table.h"

#include <gtest/gtest.h>

#define NCURSES_NOMACROS
#include <curses.h>

namespace pwk {
namespace {

// Calls the conversions to PC keys directly, with no curses screen set up, and compares each
// result with a fixed value. The loops check many keys on one line, so SCOPED_TRACE puts the
// current key into the failure message, and EXPECT_EQ lets the remaining cases run after a
// failure.
TEST(KeyTableTest, FunctionKeysGiveZeroAndTheScanCode) {
  struct Case {
    int curses_key;
    PcKey pc;
  };
  const Case cases[] = {
      {KEY_UP, {0, 72}},    {KEY_DOWN, {0, 80}},     {KEY_LEFT, {0, 75}},  {KEY_RIGHT, {0, 77}},
      {KEY_HOME, {0, 71}},  {KEY_END, {0, 79}},      {KEY_PPAGE, {0, 73}}, {KEY_NPAGE, {0, 81}},
      {KEY_IC, {0, 82}},    {KEY_DC, {0, 83}},       {KEY_F(1), {0, 59}},  {KEY_F(5), {0, 63}},
      {KEY_F(10), {0, 68}}, {KEY_BACKSPACE, {8, 0}}, {KEY_ENTER, {13, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curses_key);
    EXPECT_EQ(pc_key_for_function_key(c.curses_key), c.pc);
  }
}

TEST(KeyTableTest, KeysWithoutAPcCodeAreDropped) {
  for (int key : {KEY_F(11), KEY_F(12), KEY_MOUSE, KEY_RESIZE}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(pc_key_for_function_key(key), std::nullopt);
  }
}

TEST(KeyTableTest, CharactersGiveTheirCodePage437Byte) {
  struct Case {
    char32_t c;
    uint8_t code;
  };
  const Case cases[] = {
      {U'\x03', 3},   // CTRL-C
      {U'\r', 13},    // ENTER
      {U'\b', 8},     // Backspace as ^H
      {U'\x7f', 8},   // Backspace as DEL
      {U'\x1b', 27},  // Escape
      {U'\t', 9},    {U' ', 32},  {U'a', 97},  {U'~', 126}, {U'é', 130},
      {U'Ç', 128},   {U'½', 171}, {U'╔', 201}, {U'►', 16},  {U'\u00A0', 255},
  };
  for (const Case& c : cases) {
    // The cast is needed because C++20 does not let a char32_t be written to a narrow stream.
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    EXPECT_EQ(pc_key_for_character(c.c), (PcKey{c.code, 0}));
  }
}

TEST(KeyTableTest, CharactersCodePage437CannotShowAreDropped) {
  for (char32_t c : {U'€', U'ő', U'中', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<uint32_t>(c));
    EXPECT_EQ(pc_key_for_character(c), std::nullopt);
  }
}

// A code of 0 announces a scan code, so NUL cannot be reported as a plain character.
TEST(KeyTableTest, NulIsTheExtendedKeyThree) {
  EXPECT_EQ(pc_key_for_character(U'\0'), (PcKey{0, 3}));
}

}  // namespace
}  // namespace pwk
