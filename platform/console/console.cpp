// The console model: cells, window, cursor and attribute, with the text console's rules for
// writing, wrapping and scrolling. Waits and sounds go to the installed backend.
#include "platform/console/console.h"

#include <cstdio>

#include "platform/console/console_backend.h"
#include "platform/shared/program_end.h"

namespace pwk {
namespace {

// Keeps one picture of the screen in memory and hands it to the backend only when it is flushed.
// Text passes from write_text to put_glyph, which stores a cell, advances the cursor and scrolls
// the window once its last cell is filled. The cursor is held in absolute coordinates, while
// move_cursor, cursor_column and cursor_row speak in window coordinates. The functions share one
// global model, so a backend must be installed before keys, pauses or tones are asked for.
struct Window {
  int x1 = 1, y1 = 1, x2 = kScreenColumns, y2 = kScreenRows;
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};

struct ConsoleModel {
  ConsoleBackend* backend = nullptr;
  ScreenImage screen;
  Window window;
  int column = 1;  // absolute cursor position
  int row = 1;
  uint8_t attribute = 0x07;
  bool changed = true;  // the screen or the cursor changed since the backend was shown them
};

ConsoleModel model;

// Coordinates are absolute and 1-based: (80,25) is cells[24][79]. The range is not checked, and a
// caller that writes through the reference has to see that the model is marked changed.
Cell& cell_at(int column, int row) {
  return model.screen.cells[row - 1][column - 1];
}

// Every change of a cell or of the cursor goes through here or cell_at's callers below, which
// mark the picture as changed.
void place_cursor(int column, int row) {
  model.column = column;
  model.row = row;
  model.changed = true;
}

// Rows are copied from the top down, so each is read before it is overwritten. A window one row
// high skips the copy and is only blanked. The cursor stays where it is.
void scroll_window_up() {
  model.changed = true;
  const Window& w = model.window;
  for (int y = w.y1; y < w.y2; ++y)
    for (int x = w.x1; x <= w.x2; ++x) cell_at(x, y) = cell_at(x, y + 1);
  for (int x = w.x1; x <= w.x2; ++x) cell_at(x, w.y2) = Cell{' ', model.attribute};
}

void next_row() {
  if (model.row < model.window.y2) {
    place_cursor(model.column, model.row + 1);
  } else {
    scroll_window_up();
  }
}

// The wrap follows the glyph at once instead of waiting for the next one, so filling the window's
// last cell scrolls it immediately. The column is reset first because next_row keeps it.
void put_glyph(uint8_t glyph) {
  cell_at(model.column, model.row) = Cell{glyph, model.attribute};
  if (model.column < model.window.x2) {
    place_cursor(model.column + 1, model.row);
  } else {
    place_cursor(model.window.x1, model.row);
    next_row();
  }
}

}  // namespace

void install_console(ConsoleBackend* backend) {
  // A fresh model starts as changed, so the first flush shows the blank screen even if nothing was
  // written.
  model = ConsoleModel{};
  model.backend = backend;
}

void flush_console() {
  if (!model.changed || !model.backend) return;
  model.screen.cursor_column = static_cast<uint8_t>(model.column);
  model.screen.cursor_row = static_cast<uint8_t>(model.row);
  model.backend->present(model.screen);
  model.changed = false;
}

const ScreenImage& screen_image() {
  model.screen.cursor_column = static_cast<uint8_t>(model.column);
  model.screen.cursor_row = static_cast<uint8_t>(model.row);
  return model.screen;
}

Cell screen_cell(int column, int row) {
  return cell_at(column, row);
}

void set_window(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  // A bad rectangle is ignored whole: the old window and the cursor stay.
  if (x1 < 1 || x1 > x2 || x2 > kScreenColumns || y1 < 1 || y1 > y2 || y2 > kScreenRows) return;
  model.window = Window{x1, y1, x2, y2};
  place_cursor(x1, y1);
}

// With a window from (11,6), a move to (3,2) lands on absolute (13,7). A position outside the
// window is ignored, not clamped.
void move_cursor(uint8_t column, uint8_t row) {
  if (column < 1 || column > model.window.width() || row < 1 || row > model.window.height()) return;
  place_cursor(model.window.x1 + column - 1, model.window.y1 + row - 1);
}

uint8_t cursor_column() {
  return static_cast<uint8_t>(model.column - model.window.x1 + 1);
}
uint8_t cursor_row() {
  return static_cast<uint8_t>(model.row - model.window.y1 + 1);
}

void clear_window() {
  const Window& w = model.window;
  for (int y = w.y1; y <= w.y2; ++y)
    for (int x = w.x1; x <= w.x2; ++x) cell_at(x, y) = Cell{' ', model.attribute};
  place_cursor(w.x1, w.y1);
}

void clear_to_eol() {
  for (int x = model.column; x <= model.window.x2; ++x)
    cell_at(x, model.row) = Cell{' ', model.attribute};
  // The cursor does not move here, so place_cursor is not there to mark the change.
  model.changed = true;
}

uint8_t text_attribute() {
  return model.attribute;
}
void set_text_attribute(uint8_t attribute) {
  model.attribute = attribute;
}

// The low four bits are the foreground, the next three the background, the top one blink. 16 on
// 0x47 gives 0xC0; a colour below 16 clears blink.
void set_foreground(uint8_t n) {
  uint8_t background = model.attribute & 0x70;
  if (n < 16) {
    model.attribute = static_cast<uint8_t>(background | n);
  } else {
    model.attribute = static_cast<uint8_t>(background | (n % 16) | 0x80);
  }
}

void set_background(uint8_t n) {
  model.attribute = static_cast<uint8_t>((model.attribute & 0x8F) | ((n % 8) << 4));
}

void write_text(char c) {
  auto byte = static_cast<uint8_t>(c);
  switch (byte) {
    case 7:
      // The bell comes after what was written before it.
      flush_console();
      if (model.backend) model.backend->bell();
      break;
    case 8:
      // Backspace erases nothing and does not climb to the row above.
      if (model.column > model.window.x1) place_cursor(model.column - 1, model.row);
      break;
    case 10:
      next_row();
      break;
    case 13:
      place_cursor(model.window.x1, model.row);
      break;
    default:
      put_glyph(byte);
  }
}

void write_text(std::string_view text) {
  for (char c : text) write_text(c);
}

void write_text(int64_t number, int width) {
  // The longest value, the lowest 64-bit number, takes 20 characters. The width is a minimum, so a
  // longer number is not cut.
  char digits[32];
  int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(number));
  for (int i = length; i < width; ++i) write_text(' ');
  write_text(std::string_view(digits, static_cast<std::size_t>(length)));
}

void write_glyphs(std::string_view text) {
  for (char c : text) put_glyph(static_cast<uint8_t>(c));
}

void write_line_break() {
  place_cursor(model.window.x1, model.row);
  next_row();
}

uint8_t read_key() {
  flush_console();
  if (std::optional<uint8_t> code = model.backend->next_code()) return *code;
  // The input has ended. The full window makes the scroll move the whole screen, and starting from
  // the bottom row makes next_row scroll instead of step down.
  model.window = Window{};
  model.attribute &= 0x8F;  // on Black
  place_cursor(1, kScreenRows);
  next_row();
  flush_console();
  end_program(0);
}

bool key_waiting() {
  flush_console();
  return model.backend->key_ready();
}

bool ctrl_c_typed() {
  return model.backend->take_ctrl_c();
}

void pause_ms(uint16_t ms) {
  flush_console();
  model.backend->pause(ms);
}

void tone_on(uint16_t hz) {
  // A tone this low neither reaches the backend nor flushes the screen.
  if (hz <= 18) return;
  flush_console();  // a beep comes after what was drawn before it
  model.backend->tone_on(hz);
}

void tone_off() {
  model.backend->tone_off();
}

void set_break_check(bool on) {
  model.backend->set_break_check(on);
}

uint16_t equipment_list() {
  return model.backend->equipment_list();
}

void set_cursor_lines(uint8_t start_line, uint8_t end_line) {
  model.screen.cursor_lines = static_cast<uint16_t>(start_line << 8 | end_line);
  model.changed = true;
}

}  // namespace pwk
