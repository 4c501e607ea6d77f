// The picture of the 80x25 text console, as the console model keeps it and a backend shows it:
// every cell with its glyph and attribute, and the cursor.
#pragma once

#include <cstdint>

namespace pwk {

constexpr int kScreenColumns = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t glyph = ' ';       // code page 437 byte
  uint8_t attribute = 0x07;  // bits 0-3 foreground, 4-6 background, 7 blink
  friend bool operator==(const Cell&, const Cell&) = default;
};

// What the backend shows: every cell, the cursor (absolute, 1-based) and its scan lines.
struct ScreenImage {
  Cell cells[kScreenRows][kScreenColumns];
  uint8_t cursor_column = 1;
  uint8_t cursor_row = 1;
  uint16_t cursor_lines = 0x0607;  // start line in the high byte; bit 5 of it hides the cursor
  bool cursor_visible() const { return (cursor_lines & 0x2000) == 0; }
};

}  // namespace pwk
