// A small program for the terminal tests: a framed, coloured picture drawn through the console,
// then the codes of the keys typed, until ENTER. The cursor is hidden until the first key.
#include <cstdio>
#include <string>

#include "platform/console/console.h"
#include "platform/console/terminal/terminal_console.h"
#include "platform/dos/dos.h"

namespace {

using namespace pwk;

void draw_frame(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2) {
  // The window is one row taller than the frame, so the last corner is not in the window's last
  // cell, where writing could scroll the picture. For rows 5 to 12 the frame has 8 rows and the
  // window 9.
  set_window(x1, y1, x2, y2 + 1);
  int width = x2 - x1 + 1, height = y2 - y1 + 1;
  write_text('\xC9');
  for (int i = 2; i < width; ++i) write_text('\xCD');
  write_text('\xBB');
  for (int row = 2; row < height; ++row) {
    move_cursor(1, static_cast<uint8_t>(row));
    write_text('\xBA');
    move_cursor(static_cast<uint8_t>(width), static_cast<uint8_t>(row));
    write_text('\xBA');
  }
  move_cursor(1, static_cast<uint8_t>(height));
  write_text('\xC8');
  for (int i = 2; i < width; ++i) write_text('\xCD');
  write_text('\xBC');
}

void write_at(uint8_t column, uint8_t row, uint8_t fg, uint8_t bg, std::string_view text) {
  move_cursor(column, row);
  set_foreground(fg);
  set_background(bg);
  write_text(text);
}

void run_probe() {
  set_cursor_lines(0x30, 0x00);
  set_foreground(15);
  set_background(4);
  draw_frame(10, 5, 50, 12);
  set_window(12, 6, 48, 11);
  set_foreground(3);
  set_background(1);
  clear_window();
  write_at(2, 1, 14, 1, "Yellow on Blue");
  write_at(2, 2, 16 + 12, 1, "Blinking LightRed");
  write_at(2, 3, 0, 7, "Black on LightGray");
  // The text holds control bytes, among them the sequence that clears a terminal. If it went out
  // unchanged, the picture would be wiped.
  write_at(2, 4, 15, 1, "Arrows \x10 \x11 escape \x1b[2J");
  set_window(1, 14, 80, 25);
  set_foreground(7);
  set_background(0);
  write_text("Keys:");
  for (;;) {
    uint8_t code = read_key();
    // Comes before the test for ENTER, so the cursor is visible again even when ENTER is the first
    // key.
    set_cursor_lines(0x06, 0x07);
    if (code == 13) break;
    write_text(' ');
    write_text(code, 0);
  }
  write_line_break();
  write_text("Done.");
  flush_console();
}

}  // namespace

int main() {
  std::string problem;
  auto backend = pwk::open_terminal_console(problem);
  if (!backend) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 1;
  }
  // The console gets a plain pointer, so `backend` keeps ownership and has to outlive every
  // console call.
  pwk::install_console(backend.get());
  int code = 0;
  try {
    // Catching the exception here lets the terminal be closed on this way out too, with its code
    // as the exit code.
    run_probe();
  } catch (const pwk::ProgramEnd& end) {
    code = end.code;
  }
  pwk::close_terminal_console();
  return code;
}
