// The keys terminals send, decoded by ncurses with the table's keys bound, as PC key codes.
#include "platform/console/terminal/key_table.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/console/terminal/typed_keys_testing.h"

namespace pwk {
namespace {

// Sends the bytes of real terminals through ncurses, with the table's keys bound, and compares the
// PC codes that come out. Each KeyCase names a terminal type, because the same bytes may be bound
// by that type's terminfo entry, by the table's other forms, or not at all. expect_codes plays
// every case into a TypedKeys of its own and skips those whose terminal type cannot be used here.
// The last tests need no terminal: they call pc_key_for_character directly with single characters.
struct KeyCase {
  const char* terminal_type;
  std::string bytes;
  std::string codes;
  const char* key;
};

void expect_codes(const std::vector<KeyCase>& cases) {
  // A set, so that a type used by many cases is noted once.
  std::set<std::string> missing;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.terminal_type) + ": " + c.key);
    // Built anew for each case, since the bindings depend on the terminal type and no case may see
    // another's keys.
    TypedKeys keys(c.terminal_type, 25);
    if (!keys.usable()) {
      missing.insert(c.terminal_type);
      continue;
    }
    EXPECT_EQ(keys.codes_for(c.bytes), c.codes);
  }
  // Skipped only after the loop, so the cases whose entries exist have been checked by then.
  // GTEST_SKIP returns from this helper, not from the test that called it.
  for (const std::string& type : missing) GTEST_SKIP() << "no terminfo entry for " << type;
}

// Several sequences may lead to one code: keypad 7 gives 71 just as Home does, because the table
// lists ka1 and khome with the same scan code.
TEST(KeyTableTest, KeysWithoutModifiersGiveTheirCodes) {
  expect_codes({
      {"xterm-256color", "\x1bOA", "0 72", "Up"},
      {"xterm-256color", "\x1bOB", "0 80", "Down"},
      {"xterm-256color", "\x1bOD", "0 75", "Left"},
      {"xterm-256color", "\x1bOC", "0 77", "Right"},
      {"xterm-256color", "\x1bOH", "0 71", "Home"},
      {"xterm-256color", "\x1bOF", "0 79", "End"},
      {"xterm-256color", "\x1b[5~", "0 73", "PgUp"},
      {"xterm-256color", "\x1b[6~", "0 81", "PgDn"},
      {"xterm-256color", "\x1b[2~", "0 82", "Ins"},
      {"xterm-256color", "\x1b[3~", "0 83", "Del"},
      {"xterm-256color", "\x1b[Z", "0 15", "Shift-Tab"},
      {"xterm-256color", "\x1bOP", "0 59", "F1"},
      {"xterm-256color", "\x1b[21~", "0 68", "F10"},
      {"xterm-256color", "\x1b[23~", "0 133", "F11"},
      {"xterm-256color", "\x1b[24~", "0 134", "F12"},
      {"xterm-256color", "\x7f", "8", "Backspace"},
      {"xterm-256color", "\x1bOu", "0 76", "keypad 5"},
      {"xterm-256color", "\x1bOw", "0 71", "keypad 7"},
      {"tmux-256color", "\x1b[1~", "0 71", "Home"},
      {"tmux-256color", "\x1b[4~", "0 79", "End"},
      {"linux", "\x1b[[A", "0 59", "F1"},
      {"linux", "\x1b[A", "0 72", "Up"},
      {"screen", "\x1b[23~", "0 133", "F11"},
  });
}

// The entry's sequences are bound first and other forms only where still free. So ESC O t stays
// the vt100's F5, and on the Linux console both ESC [ 25 ~ and ESC [ 1;2P give Shift-F1.
TEST(KeyTableTest, KeysTheEntryLacksComeInTheFormsOtherTerminalsSend) {
  // tmux sends its own forms whatever TERM says in the pane.
  expect_codes({
      {"xterm-256color", "\x1b[1~", "0 71", "tmux's Home"},
      {"xterm-256color", "\x1b[4~", "0 79", "tmux's End"},
      {"vt100", "\x1b[1~", "0 71", "Home"},
      {"vt100", "\x1b[3~", "0 83", "Del"},
      {"vt100", "\x1b[6~", "0 81", "PgDn"},
      {"vt100", "\x1b[17~", "0 64", "F6"},
      {"vt100", "\x1bOt", "0 63", "the entry's own F5"},
      {"linux", "\x1b[1;2P", "0 84", "Shift-F1"},
      {"linux", "\x1b[25~", "0 84", "the entry's own F13"},
      {"linux", "\x1bOA", "0 72", "Up in application mode"},
  });
}

// bind_pc_keys unbinds sequences of one byte, otherwise CTRL-Z would come as a function key
// without a PC code and be lost. Backspace gives 8 by either road: as kbs in the table, or as the
// character 8 or 127.
TEST(KeyTableTest, KeysOfOneByteAreTheirCharacter) {
  // The Linux console's entry names CTRL-Z the suspend key.
  expect_codes({
      {"linux", "\x1a", "26", "CTRL-Z"},
      {"xterm-256color", "\x1a", "26", "CTRL-Z"},
      {"vt100", "\x08", "8", "Backspace as ^H"},
      {"vt100", "\x7f", "8", "Backspace as DEL"},
  });
}

// Without the table's other form for kent, ESC O M would be an unknown sequence and the key would
// do nothing. The carriage return needs no binding and is 13 already.
TEST(KeyTableTest, KeypadEnterIsEnterWhereverTheEntryLacksIt) {
  // tmux-256color names no keypad Enter, yet tmux sends ESC O M for it once the keypad is in
  // application mode, as curses puts it.
  expect_codes({
      {"xterm-256color", "\x1bOM", "13", "keypad Enter"},
      {"tmux-256color", "\x1bOM", "13", "keypad Enter"},
      {"screen", "\x1bOM", "13", "keypad Enter"},
      {"tmux-256color", "\r", "13", "Enter"},
  });
}

// The two rxvt sequences are in none of the table's other forms, so they can come only from the
// entry's own kLFT5 and kHOM5.
TEST(KeyTableTest, CtrlWithCursorKeysGivesThePcCodes) {
  // From the entry's kLFT5 and the like where it names them, else from xterm's forms.
  expect_codes({
      {"xterm-256color", "\x1b[1;5D", "0 115", "Ctrl-Left"},
      {"xterm-256color", "\x1b[1;5C", "0 116", "Ctrl-Right"},
      {"xterm-256color", "\x1b[1;5F", "0 117", "Ctrl-End"},
      {"xterm-256color", "\x1b[6;5~", "0 118", "Ctrl-PgDn"},
      {"xterm-256color", "\x1b[1;5H", "0 119", "Ctrl-Home"},
      {"xterm-256color", "\x1b[5;5~", "0 132", "Ctrl-PgUp"},
      {"tmux-256color", "\x1b[1;5D", "0 115", "Ctrl-Left"},
      {"tmux-256color", "\x1b[1;5H", "0 119", "Ctrl-Home"},
      {"screen", "\x1b[1;5D", "0 115", "Ctrl-Left"},
      {"screen", "\x1b[1;5C", "0 116", "Ctrl-Right"},
      {"screen", "\x1b[1;5H", "0 119", "Ctrl-Home"},
      {"screen", "\x1b[1;5F", "0 117", "Ctrl-End"},
      {"rxvt-unicode-256color", "\x1bOd", "0 115", "Ctrl-Left"},
      {"rxvt-unicode-256color", "\x1b[7^", "0 119", "Ctrl-Home"},
  });
}

// F1 to F10 count up from 84 with Shift, 94 with Ctrl and 104 with Alt: Shift-F5 is 84 + 4 = 88
// and Ctrl-F10 is 94 + 9 = 103. F11 and F12 lie outside those runs, in pairs from 133 (plain) to
// 139 (Alt).
TEST(KeyTableTest, FunctionKeysWithShiftCtrlAndAltGiveThePcCodes) {
  expect_codes({
      {"xterm-256color", "\x1b[1;2P", "0 84", "Shift-F1"},
      {"xterm-256color", "\x1b[15;2~", "0 88", "Shift-F5"},
      {"xterm-256color", "\x1b[21;2~", "0 93", "Shift-F10"},
      {"xterm-256color", "\x1b[23;2~", "0 135", "Shift-F11"},
      {"xterm-256color", "\x1b[24;2~", "0 136", "Shift-F12"},
      {"xterm-256color", "\x1b[1;5P", "0 94", "Ctrl-F1"},
      {"xterm-256color", "\x1b[21;5~", "0 103", "Ctrl-F10"},
      {"xterm-256color", "\x1b[23;5~", "0 137", "Ctrl-F11"},
      {"xterm-256color", "\x1b[24;5~", "0 138", "Ctrl-F12"},
      {"xterm-256color", "\x1b[1;3P", "0 104", "Alt-F1"},
      {"xterm-256color", "\x1b[21;3~", "0 113", "Alt-F10"},
      {"xterm-256color", "\x1b[23;3~", "0 139", "Alt-F11"},
      {"xterm-256color", "\x1b[24;3~", "0 140", "Alt-F12"},
      {"tmux-256color", "\x1b[1;2S", "0 87", "Shift-F4"},
      {"tmux-256color", "\x1b[17;5~", "0 99", "Ctrl-F6"},
      {"tmux-256color", "\x1b[18;3~", "0 110", "Alt-F7"},
      {"screen", "\x1b[1;2P", "0 84", "Shift-F1"},
      {"screen", "\x1b[20;5~", "0 102", "Ctrl-F9"},
      {"screen", "\x1b[24;3~", "0 140", "Alt-F12"},
  });
}

// The numbers skip 27 and 30, so the forms are listed rather than counted; their codes do run on
// without a gap, from 84 to 91.
TEST(KeyTableTest, TheVt220FormsOfF13ToF20ComeWhereverTheEntryGivesThemToNoOtherKey) {
  // F13 to F20 are numbered as xterm numbers them: Shift-F1 to Shift-F8.
  const char* forms[] = {"25", "26", "28", "29", "31", "32", "33", "34"};
  std::vector<KeyCase> cases;
  for (const char* type : {"xterm-256color", "tmux-256color", "screen", "linux", "vt220"})
    for (int i = 0; i < 8; ++i) {
      // The VT220's own entry gives its Help and Do keys the forms of F15 and F16.
      const bool help_or_do = std::string_view(type) == "vt220" && (i == 2 || i == 3);
      // Help and Do expect nothing: the entry has taken their sequences, bind_if_free leaves them
      // alone, and the table has no code for those keys.
      cases.push_back({type, std::string("\x1b[") + forms[i] + "~",
                       help_or_do ? "" : "0 " + std::to_string(84 + i), forms[i]});
    }
  expect_codes(cases);
}

// What a terminal sends for Alt with `key`.
std::string alt(char key) {
  // The braces make a string of two characters; in parentheses the first would be read as a count,
  // giving 27 copies of `key`.
  return std::string{'\x1b', key};
}

// The scan code is the row's first plus the place in the row: Alt-L is 30 + 8 = 38, and Alt-0,
// tenth in its row, is 120 + 9 = 129. Shift makes no difference to a letter.
TEST(KeyTableTest, AltWithALetterOrDigitGivesItsScanCode) {
  expect_codes({
      {"xterm-256color", alt('q'), "0 16", "Alt-Q"},
      {"xterm-256color", alt('p'), "0 25", "Alt-P"},
      {"xterm-256color", alt('a'), "0 30", "Alt-A"},
      {"xterm-256color", alt('l'), "0 38", "Alt-L"},
      {"xterm-256color", alt('z'), "0 44", "Alt-Z"},
      {"xterm-256color", alt('x'), "0 45", "Alt-X"},
      {"xterm-256color", alt('X'), "0 45", "Alt-Shift-X"},
      {"xterm-256color", alt('P'), "0 25", "Alt-Shift-P, which also begins a DCS string"},
      {"xterm-256color", alt('m'), "0 50", "Alt-M"},
      {"xterm-256color", alt('o'), "0 24", "Alt-O"},
      {"xterm-256color", alt('1'), "0 120", "Alt-1"},
      {"xterm-256color", alt('0'), "0 129", "Alt-0"},
      {"xterm-256color", alt('-'), "0 130", "Alt--"},
      {"xterm-256color", alt('='), "0 131", "Alt-="},
      {"tmux-256color", alt('x'), "0 45", "Alt-X"},
      {"linux", alt('Q'), "0 16", "Alt-Shift-Q"},
  });
}

// A comma is in none of the Alt rows, so ESC and the comma stay two keys. Up followed by Alt-X
// shows that sequences sent back to back are told apart.
TEST(KeyTableTest, EscapeAloneAndOtherAltKeysStayCharacters) {
  expect_codes({
      {"xterm-256color", "\x1b", "27", "Escape"},
      {"xterm-256color", alt(','), "27 44", "Alt-comma"},
      {"xterm-256color", "\x1bOA\x1bx", "0 72 0 45", "Up, then Alt-X"},
      {"xterm-256color", "ab", "97 98", "letters"},
  });
}

TEST(KeyTableTest, KeysWithoutAPcCodeAreDropped) {
  // Ctrl-Shift-F1 would be kf37, and the table goes from kf36 straight to kf49.
  expect_codes({
      {"xterm-256color", "\x1b[1;6P", "", "Ctrl-Shift-F1"},
      {"xterm-256color", "\x1b[1;5A", "", "Ctrl-Up"},
      {"xterm-256color", "\x1b[1;2D", "", "Shift-Left"},
  });
  // Where the entry names no such key the whole sequence is one key all the same, never its
  // bytes; what follows it comes through.
  expect_codes({
      {"screen", "\x1b[1;5A", "", "Ctrl-Up"},
      {"screen", "\x1b[1;5Bab", "97 98", "Ctrl-Down, then letters"},
      {"screen", "\x1b[1;2D", "", "Shift-Left"},
      {"screen", "\x1b[1;2A", "", "Shift-Up"},
      {"screen", "\x1b[1;2H", "", "Shift-Home"},
      {"screen", "\x1b[1;3A\x1bOA", "0 72", "Alt-Up, then Up"},
      {"linux", "\x1b[1;5A\x03", "3", "Ctrl-Up, then CTRL-C"},
      {"linux", "\x1b[200~x\x1b[201~", "120", "a bracketed paste's marks"},
      {"linux", "\x1bOx", "", "an SS3 key"},
      {"vt100", "\x1b[1;5A", "", "Ctrl-Up"},
      {"xterm-256color", "\x1b[", "", "Alt-["},
      {"xterm-256color", "\x1b[99;9z", "", "no key at all"},
      {"xterm-256color", "\x1bP1$r0m\x1b\\x", "120", "a DCS reply, then x"},
      {"linux", "\x1b]11;rgb:0000/0000/0000\x07x", "120", "an OSC reply, then x"},
  });
  // Once bound, Up arrives as 0x1003, the fourth entry counted from 0x1000, and no longer as
  // KEY_UP. The codes of curses itself lie below that range and must give nothing.
  for (int key : {KEY_MOUSE, KEY_RESIZE, KEY_UP, KEY_F(11)}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(pc_key_for_function_key(key), std::nullopt) << "curses' own codes are all rebound";
  }
}

// Characters above ASCII may land on low bytes: ► gives 16, the same code as CTRL-P.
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
    // Shown as a number, since a char32_t cannot be written to a narrow stream in C++20.
    SCOPED_TRACE(static_cast<uint32_t>(c.c));
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(pc_key_for_character(c.c), (PcKey{c.code, 0}));
  }
}

// Such a character gives no key at all, rather than a substitute the program would take for typed
// input.
TEST(KeyTableTest, CharactersCodePage437CannotShowAreDropped) {
  for (char32_t c : {U'€', U'ő', U'中', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<uint32_t>(c));
    EXPECT_EQ(pc_key_for_character(c), std::nullopt);
  }
}

// A code of 0 always means that a scan code follows, so NUL cannot be sent as a plain character
// and becomes 0 3.
TEST(KeyTableTest, NulIsTheExtendedKeyThree) {
  EXPECT_EQ(pc_key_for_character(U'\0'), (PcKey{0, 3}));
}

}  // namespace
}  // namespace pwk
