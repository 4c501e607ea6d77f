// The 80x25 text console the screens are drawn on: windows, the text attribute, the cursor,
// keys, pauses and tones. Every call forwards to the one installed backend.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/console/key_codes.h"
#include "platform/console/screen_image.h"

namespace pwk {

class ConsoleBackend;

// Installs `backend` (not owned) and resets the console: blank screen in LightGray on Black,
// the whole screen as window, cursor at (1,1).
void install_console(ConsoleBackend* backend);
// Shows the backend the screen now, when it changed since it was last shown; nothing is sent
// when nothing changed. Reading or polling the keyboard, pausing and sounding a tone do this
// first.
void flush_console();
const ScreenImage& screen_image();
Cell screen_cell(int column, int row);  // absolute, 1-based

void set_window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
void move_cursor(uint8_t column, uint8_t row);
uint8_t cursor_column();
uint8_t cursor_row();
void clear_window();
void clear_to_eol();
uint8_t text_attribute();
void set_text_attribute(uint8_t attribute);
void set_foreground(uint8_t n);
void set_background(uint8_t n);
void write_text(char c);
void write_text(std::string_view text);
void write_text(int64_t number, int width);
// Writes every byte as its glyph, the control bytes 7, 8, 10 and 13 included: for texts that
// come from outside, such as file names.
void write_glyphs(std::string_view text);
void write_line_break();
// Waits for a key. When the keyboard input has ended, and so no key will ever come, it ends the
// program as a key on the end screen does: the picture scrolled up one row, the cursor on the
// blank row under it, exit code 0.
uint8_t read_key();
bool key_waiting();
// True when CTRL-C (or Ctrl-Break) has been typed and not read yet: then it and the codes typed
// before it are dropped. Any other key stays waiting. Cheap enough to ask at every entry of a
// walk: the backend looks at the keyboard only every few tens of milliseconds.
bool ctrl_c_typed();
void pause_ms(uint16_t ms);
void tone_on(uint16_t hz);
void tone_off();
void set_break_check(bool on);

// The video BIOS of the console: the equipment word and the cursor's scan lines.
uint16_t equipment_list();
void set_cursor_lines(uint8_t start_line, uint8_t end_line);

}  // namespace pwk
