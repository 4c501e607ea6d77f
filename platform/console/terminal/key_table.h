// Keys as the PC keyboard reports them, from the keys ncurses decoded off the terminal.
#pragma once

#include <cstdint>
#include <optional>

namespace pwk {

// One key as PC key codes: `code` alone, or, when `code` is 0, 0 followed by the scan code.
struct PcKey {
  uint8_t code = 0;
  uint8_t scan = 0;
  friend bool operator==(const PcKey&, const PcKey&) = default;
};

// Teaches the current curses screen, once keypad is on, the sequences of every key the table
// knows: the one its terminfo entry names, and those xterm and the VT220 family send wherever
// the entry gives them to no other key (CSI 1;5D for Ctrl-Left, CSI 1~ for Home, ESC O M for
// the keypad's Enter, ESC and a letter for Alt with that letter). From then on curses reports
// those keys as codes that pc_key_for_function_key knows. A key the entry gives one byte is left
// to arrive as that character.
void bind_pc_keys();
// A function key as ncurses reports it once the keys are bound; nothing for a key the PC
// keyboard has no code for.
std::optional<PcKey> pc_key_for_function_key(int curses_key);
// Alt with the key that types `c`, a letter in either case, a digit, "-" or "="; nothing for any
// other character.
std::optional<PcKey> pc_key_for_alt(char32_t c);
// A typed character; nothing for one that code page 437 cannot show.
std::optional<PcKey> pc_key_for_character(char32_t c);

}  // namespace pwk
