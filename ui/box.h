// Console conventions shared by every screen: colour names, framed boxes, beeps, cursor shapes.
#pragma once

#include <cstdint>

namespace pwk {

enum Colour : uint8_t {
  kBlack = 0,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kLightGray,
  kDarkGray,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kWhite,
};

// Frame glyphs of code page 437, and the end screen's arrows.
constexpr char kFrameTopLeft = '\xC9', kFrameHorizontal = '\xCD', kFrameTopRight = '\xBB',
               kFrameVertical = '\xBA', kFrameBottomRight = '\xBC', kFrameBottomLeft = '\xC8';
constexpr char kArrowRight = '\x10', kArrowLeft = '\x11';

// Seven shapes for a monochrome adapter, then the same seven for a colour one.
extern const uint16_t cursor_shapes[14];

void draw_box(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2, uint8_t inner_fg, uint8_t inner_bg,
              uint8_t frame_fg, uint8_t frame_bg);
void beep();
void set_cursor_shape(int8_t shape);
void wait_for_enter();

}  // namespace pwk
