// Framed boxes, beeps, cursor shapes and waiting for ENTER. (Placeholder until built.)
#include "ui/box.h"

namespace pwk {

const uint16_t cursor_shapes[14] = {};
void draw_box(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void beep() {}
void set_cursor_shape(int8_t) {}
void wait_for_enter() {}

}  // namespace pwk
