// Framed boxes, the beep, cursor shapes and waiting for ENTER.
#include "ui/box.h"

#include "platform/console/console.h"

namespace pwk {

const uint16_t cursor_shapes[14] = {
    0x0C0D, 0x3000, 0x000D, 0x0607, 0x0D0D, 0x070D, 0x0006,  // monochrome adapter
    0x0607, 0x3000, 0x0007, 0x0304, 0x0707, 0x0407, 0x0003,  // colour adapter
};

// The corners are inclusive: x1 = 3 and x2 = 12 make w = 10, with 8 horizontal pieces between the
// corners. On return the window and colours are left set to the inside, ready for the caller's
// text.
void draw_box(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t inner_fg, uint8_t inner_bg,
              uint8_t frame_fg, uint8_t frame_bg) {
  const int w = x2 - x1 + 1;
  const int h = y2 - y1 + 1;
  set_window(x1, y1, x2, y2);
  set_foreground(frame_fg);
  set_background(frame_bg);
  clear_window();
  // One row taller, so that writing the bottom-right corner moves the cursor onto the extra
  // row instead of scrolling the box.
  set_window(x1, y1, x2, static_cast<uint8_t>(y2 + 1));
  move_cursor(1, 1);
  write_text(kFrameTopLeft);
  for (int i = 0; i < w - 2; ++i) write_text(kFrameHorizontal);
  write_text(kFrameTopRight);
  for (int i = 2; i <= h - 1; ++i) {
    // Each piece is placed by its own move, because writing in the last column carries the cursor
    // to the next row.
    move_cursor(static_cast<uint8_t>(w), static_cast<uint8_t>(i));
    write_text(kFrameVertical);
    move_cursor(1, static_cast<uint8_t>(i));
    write_text(kFrameVertical);
  }
  move_cursor(static_cast<uint8_t>(w), static_cast<uint8_t>(h));
  write_text(kFrameBottomRight);
  for (int i = w - 1; i >= 2; --i) {
    move_cursor(static_cast<uint8_t>(i), static_cast<uint8_t>(h));
    write_text(kFrameHorizontal);
  }
  move_cursor(1, static_cast<uint8_t>(h));
  write_text(kFrameBottomLeft);
  // Leaves one column in the frame's background between each side and the inner area.
  set_window(static_cast<uint8_t>(x1 + 2), static_cast<uint8_t>(y1 + 1),
             static_cast<uint8_t>(x2 - 2), static_cast<uint8_t>(y2 - 1));
  set_foreground(inner_fg);
  set_background(inner_bg);
  clear_window();
}

void beep() {
  tone_on(500);
  // The tone sounds until tone_off, so the caller is held for these 50 ms.
  pause_ms(50);
  tone_off();
}

void set_cursor_shape(int8_t shape) {
  // Bits 4 and 5 of the equipment list give the initial video mode; 3 means monochrome.
  const bool monochrome = ((equipment_list() >> 4) & 3) == 3;
  // `shape` must be 0 to 6: on a colour adapter shape 3 reads entry 10, 0x0304.
  const uint16_t entry = cursor_shapes[monochrome ? shape : shape + 7];
  set_cursor_lines(static_cast<uint8_t>(entry >> 8), static_cast<uint8_t>(entry & 0xFF));
}

void wait_for_enter() {
  // Other keys are read and dropped.
  while (read_key() != kEnter) {
  }
}

}  // namespace pwk
