// The one table from ncurses key codes to PC key codes, and typed characters to code page 437.
#include "platform/key_table.h"

#define NCURSES_NOMACROS
#include <curses.h>

#include "platform/cp437.h"

namespace pwk {
namespace {

struct KeyEntry {
  int curses_key;
  PcKey pc;
};

constexpr PcKey extended(uint8_t scan) {
  return PcKey{0, scan};
}

// The keypad keys (KEY_A1 ... KEY_C3) and the Find/Select names some terminals use for
// Home and End give the same codes as the keys they stand for.
const KeyEntry kKeys[] = {
    {KEY_BACKSPACE, {8, 0}},   {KEY_ENTER, {13, 0}},       {KEY_BTAB, extended(15)},
    {KEY_UP, extended(72)},    {KEY_DOWN, extended(80)},   {KEY_LEFT, extended(75)},
    {KEY_RIGHT, extended(77)}, {KEY_HOME, extended(71)},   {KEY_END, extended(79)},
    {KEY_PPAGE, extended(73)}, {KEY_NPAGE, extended(81)},  {KEY_IC, extended(82)},
    {KEY_DC, extended(83)},    {KEY_A1, extended(71)},     {KEY_A3, extended(73)},
    {KEY_B2, extended(76)},    {KEY_C1, extended(79)},     {KEY_C3, extended(81)},
    {KEY_FIND, extended(71)},  {KEY_SELECT, extended(79)}, {KEY_F(1), extended(59)},
    {KEY_F(2), extended(60)},  {KEY_F(3), extended(61)},   {KEY_F(4), extended(62)},
    {KEY_F(5), extended(63)},  {KEY_F(6), extended(64)},   {KEY_F(7), extended(65)},
    {KEY_F(8), extended(66)},  {KEY_F(9), extended(67)},   {KEY_F(10), extended(68)},
};

}  // namespace

std::optional<PcKey> pc_key_for_function_key(int curses_key) {
  for (const KeyEntry& entry : kKeys)
    if (entry.curses_key == curses_key) return entry.pc;
  return std::nullopt;
}

std::optional<PcKey> pc_key_for_character(char32_t c) {
  if (c == 0) return extended(3);    // CTRL-@, as the PC keyboard gives it
  if (c == 127) return PcKey{8, 0};  // the Backspace of terminals that send DEL
  if (c < 0x80) return PcKey{static_cast<uint8_t>(c), 0};
  int byte = cp437_byte_for(c);
  if (byte < 0) return std::nullopt;
  return PcKey{static_cast<uint8_t>(byte), 0};
}

}  // namespace pwk
